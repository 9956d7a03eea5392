/*
 * Sends bytes to a reader that may be slow, keeping in the queue what was not accepted. Every send
 * goes through write_some, which moves taken_ms forward on each byte accepted; queue_drain and
 * queue_stalled_ms measure the stall from that time.
 */
#include "platform/console/output_queue.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace platform {

namespace {

// Real time even on the tests' virtual clock: a stall is the other side's, not ours.
std::int64_t real_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// One write of what the descriptor takes: false when it has gone.
bool write_some(output_queue& q, int fd) {
    while (!q.bytes.empty()) {
        // MSG_DONTWAIT covers sockets only; write() has no such flag, so any other descriptor must
        // already be non-blocking.
        ssize_t n = q.socket
                        ? ::send(fd, q.bytes.data(), q.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                        : ::write(fd, q.bytes.data(), q.bytes.size());
        if (n > 0) {
            q.bytes.erase(0, static_cast<std::size_t>(n));
            q.taken_ms = real_ms();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

send_result queue_send(output_queue& q, int fd, std::string_view more) {
    // An empty queue restarts the clock, so idle time is no stall; adding to a waiting queue
    // leaves it running.
    if (q.bytes.empty()) q.taken_ms = real_ms();
    q.bytes += more;
    if (!write_some(q, fd)) return send_result::failed;
    return q.bytes.empty() ? send_result::done : send_result::behind;
}

send_result queue_drain(output_queue& q, int fd, std::int64_t limit_ms) {
    while (true) {
        send_result r = queue_send(q, fd);
        if (r != send_result::behind) return r;
        // The limit counts from the last progress, not from the call: with 5000, bytes taken at
        // 4000 move the deadline to 9000.
        const std::int64_t left = q.taken_ms + limit_ms - real_ms();
        if (left <= 0) return send_result::behind;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 1000)));
    }
}

std::int64_t queue_stalled_ms(const output_queue& q) {
    return q.bytes.empty() ? 0 : real_ms() - q.taken_ms;
}

}  // namespace platform
