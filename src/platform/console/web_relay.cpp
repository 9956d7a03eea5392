#include "platform/console/web_relay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform/console/console_protocol.h"
#include "platform/console/web_messages.h"
#include "platform/console/web_node_link.h"
#include "platform/console/web_thread.h"

namespace platform {

struct node_relay {
    std::string path;
    page_link page;
    woken_thread waiting;  // the thread, and stop_relay's wake-up
    std::mutex lock;       // node_fd and shell_fd, used by the page's side too
    int node_fd = -1;
    int shell_fd = -1;  // the pty master of the sysop's shell, while it runs
};

namespace {

constexpr std::size_t max_refusal = 200;

// To the node, as far as its socket takes it now: a node that does not read loses keys, as
// a full keyboard does.
void send_to_node(node_relay& r, attach_message type, std::string_view payload) {
    if (r.node_fd < 0) return;
    const std::string m = pack_message(type, payload);
    [[maybe_unused]] const ssize_t n =
        ::send(r.node_fd, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void set_shell(node_relay& r, int fd) {
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.shell_fd >= 0) ::close(r.shell_fd);
    r.shell_fd = fd;
}

// What the page has not been sent yet.
struct page_backlog {
    std::string status;    // the visit's state, when it changed
    int typing = -1;       // 1 or 0 when it changed
    std::string terminal;  // bytes for the page's terminal
    bool empty() const { return status.empty() && typing < 0 && terminal.empty(); }
};

std::string members_of(const page_backlog& b, std::string_view ending) {
    std::string m;
    if (!b.status.empty()) m += "\"status\":" + b.status;
    if (b.typing >= 0) {
        if (!m.empty()) m += ',';
        m += b.typing ? "\"keyboard\":true" : "\"keyboard\":false";
    }
    if (!ending.empty() && !m.empty()) m += ',';
    return m += ending;
}

bool flush(node_relay& r, page_backlog& b, std::string_view ending = {}) {
    if (b.empty() && ending.empty()) return true;
    const bool sent = r.page.send(page_message(members_of(b, ending), b.terminal));
    b = page_backlog{};
    return sent;
}

// How the relay ended, as the page is told.
struct relay_end {
    bool stopped = false;  // by stop_relay, or the page went: nothing more to say
    std::string ending;    // a JSON member
};

// The node's messages; an ending once it has ended or refused.
bool take_node_messages(node_relay& r, std::string& in, int& passed_fd, page_backlog& b,
                        relay_end& end) {
    attach_message type{};
    std::string payload;
    while (true) {
        const unpack_result u = unpack_message(in, type, payload, max_payload);
        if (u == unpack_result::incomplete) return true;
        if (u == unpack_result::broken) {
            end.ending = "\"gone\":true";
            return false;
        }
        switch (type) {
            case attach_message::screen: b.terminal += payload; break;
            case attach_message::status: b.status = status_json(read_status(payload)); break;
            case attach_message::keyboard: b.typing = payload == "1" ? 1 : 0; break;
            case attach_message::shell:
                if (passed_fd >= 0)
                    ::fcntl(passed_fd, F_SETFL, ::fcntl(passed_fd, F_GETFL) | O_NONBLOCK);
                set_shell(r, passed_fd);
                passed_fd = -1;
                break;
            case attach_message::back: set_shell(r, -1); break;
            case attach_message::ended:
                end.ending =
                    "\"ended\":" +
                    std::to_string(payload.empty() ? 0 : static_cast<unsigned char>(payload[0]));
                return false;
            case attach_message::refused:
                end.ending = "\"refused\":" + json_utf8(payload.substr(0, max_refusal));
                return false;
            default: break;
        }
    }
}

// Until the visit ends or goes, the page goes, or stop_relay; what is left for the page
// stays in the backlog.
relay_end relay(node_relay& r, page_backlog& backlog) {
    relay_end end;
    std::string error;
    const int fd = connect_node(r.path, error);
    if (fd < 0) {
        end.ending = "\"refused\":" + json_utf8(error);
        return end;
    }
    {
        std::lock_guard<std::mutex> hold(r.lock);
        r.node_fd = fd;
        std::string hello(1, role_watch);
        append_u16(hello, 0);  // the screen's own size
        append_u16(hello, 0);
        send_to_node(r, attach_message::hello, hello);
    }
    std::string in;
    int passed_fd = -1;
    std::int64_t last_sent = steady_ms() - page_frame_ms;
    char buf[65536];
    while (true) {
        const bool room = backlog.terminal.size() < page_pending_limit;
        const int shell = r.shell_fd;  // set and cleared by this thread only
        pollfd p[3] = {{r.waiting.wake_fd, POLLIN, 0},
                       {fd, static_cast<short>(room ? POLLIN : 0), 0},
                       {shell, static_cast<short>(room ? POLLIN : 0), 0}};
        const std::int64_t due = last_sent + page_frame_ms - steady_ms();
        const int timeout = backlog.empty() ? -1 : static_cast<int>(std::max<std::int64_t>(0, due));
        if (::poll(p, shell >= 0 ? 3 : 2, timeout) < 0 && errno != EINTR) break;
        if (p[0].revents) {
            end.stopped = true;
            break;
        }
        if (p[1].revents) {
            const long n = receive_with_descriptor(fd, buf, sizeof buf, passed_fd);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                end.ending = "\"gone\":true";
                break;
            }
            if (n > 0) in.append(buf, static_cast<std::size_t>(n));
            if (!take_node_messages(r, in, passed_fd, backlog, end)) break;
        }
        if (shell >= 0 && p[2].revents) {
            const ssize_t n = ::read(shell, buf, sizeof buf);
            if (n > 0)
                backlog.terminal.append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EAGAIN)
                set_shell(r, -1);  // the shell's side is closed; the node says when it is back
        }
        if (!backlog.empty() && steady_ms() >= last_sent + page_frame_ms) {
            if (!flush(r, backlog)) {
                end.stopped = true;
                break;
            }
            last_sent = steady_ms();
        }
    }
    if (passed_fd >= 0) ::close(passed_fd);
    return end;
}

void run(node_relay& r) {
    page_backlog backlog;
    const relay_end end = relay(r, backlog);
    if (!end.stopped) flush(r, backlog, end.ending);
    {
        std::lock_guard<std::mutex> hold(r.lock);
        if (r.node_fd >= 0) ::close(r.node_fd);
        r.node_fd = -1;
        if (r.shell_fd >= 0) ::close(r.shell_fd);
        r.shell_fd = -1;
    }
    if (!end.stopped) r.page.close();
}

}  // namespace

node_relay* start_relay(std::string path, page_link page) {
    auto* r = new node_relay;
    r->path = std::move(path);
    r->page = std::move(page);
    start_thread(r->waiting, [r] { run(*r); });
    return r;
}

void relay_from_page(node_relay& r, std::string_view message) {
    if (message.empty()) return;
    const char what = message[0];
    message.remove_prefix(1);
    std::lock_guard<std::mutex> hold(r.lock);
    if (what == page_take || what == page_give) {
        send_to_node(r, attach_message::take, what == page_take ? "1" : "0");
    } else if (what == page_keys && r.shell_fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(r.shell_fd, message.data(), message.size());
    } else if (what == page_keys) {
        const std::string keys = keys_of_page(message);
        for (std::size_t at = 0; at < keys.size();) {
            std::size_t n = std::min(page_keys_per_message, keys.size() - at);
            if (at + n < keys.size() && keys[at + n - 1] == 0) --n;  // an extended key whole
            send_to_node(r, attach_message::keys, std::string_view(keys).substr(at, n));
            at += n;
        }
    }
}

void stop_relay(node_relay* r) {
    stop_thread(r->waiting);
    delete r;
}

}  // namespace platform
