#include "platform/console/web_thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>

namespace platform {

void start_thread(woken_thread& t, std::function<void()> run) {
    t.wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    t.thread = std::thread(std::move(run));
}

void stop_thread(woken_thread& t) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(t.wake_fd, &one, sizeof one);
    if (t.thread.joinable()) t.thread.join();
    ::close(t.wake_fd);
    t.wake_fd = -1;
}

std::int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace platform
