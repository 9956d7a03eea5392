#include "platform/console/console_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/console/console.h"
#include "platform/console/console_protocol.h"
#include "platform/console/console_trust.h"
#include "platform/console/keyboard.h"
#include "platform/os/clock.h"
#include "platform/os/crash_signals.h"
#include "platform/os/process.h"
#include "platform/os/waits.h"

namespace platform {

namespace {

constexpr std::size_t max_client_message = 1024;  // the longest message a terminal sends
constexpr std::int64_t lend_ms = 2000;            // for what it was shown before the shell
constexpr int listen_backlog = 8;

// The socket's name for the crash handler, which may not allocate.
char crash_path[sizeof(sockaddr_un::sun_path)] = {};
bool hooks_registered = false;

void unlink_on_crash() {
    if (crash_path[0]) ::unlink(crash_path);
}

bool fits_address(const std::string& path) { return path.size() < sizeof(sockaddr_un::sun_path); }

sockaddr_un address_of(const std::string& path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), path.size());
    return a;
}

// Whether a live visit answers on the socket (one whose listener is gone refuses).
bool answers(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;  // cannot tell: leave it alone
    sockaddr_un a = address_of(path);
    int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    bool live = r == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return live;
}

enum class bind_result : std::uint8_t { bound, taken, failed };

bind_result bind_socket(const std::string& path, int& fd) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return bind_result::failed;
    sockaddr_un a = address_of(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const mode_t old = ::umask(0177);  // the socket 0600 from the start
        const int r = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        const int bind_error = r == 0 ? 0 : errno;  // before the probe below sets its own
        ::umask(old);
        // Ours from here on, to remove even after a crash; answering only once listening.
        if (r == 0) std::memcpy(crash_path, path.c_str(), path.size() + 1);
        if (r == 0 && ::listen(fd, listen_backlog) == 0) return bind_result::bound;
        if (r == 0) {
            ::unlink(path.c_str());
            crash_path[0] = 0;
        }
        // Left by a visit of this user's that was killed; nobody else's is touched.
        struct stat st {};
        if (bind_error == EADDRINUSE && attempt == 0 && ::lstat(path.c_str(), &st) == 0 &&
            S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid() && !answers(path)) {
            ::unlink(path.c_str());
            continue;
        }
        const bool taken = bind_error == EADDRINUSE;
        ::close(fd);
        fd = -1;
        return taken ? bind_result::taken : bind_result::failed;
    }
    ::close(fd);
    fd = -1;
    return bind_result::failed;
}

// The directory exists (made 0700 here if not), and nobody but this user or root can put a
// socket of theirs in this visit's place.
std::string prepare_dir(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return "cannot make " + dir + ": " + std::strerror(errno);
    // The reason first, so that a log line cut at its width still gives it.
    const std::string why = run_dir_refusal(dir);
    return why.empty() ? why : "the run directory " + why + ": " + dir;
}

void reset_terminal(attached_terminal& t) {
    t.fd = -1;
    t.id = 0;
    t.role = terminal_role::greeting;
    t.connected_ms = 0;
    reset_view(t.view, 0, 0);
    t.view.watch_note = {};
    t.out = output_queue{};
    t.out.socket = true;
    t.in.clear();
    t.keys.clear();
    t.closing = false;
    t.watcher = false;
    t.told = false;
    t.told_typing = false;
    t.told_about = {};
}

bool is_sysop(const attached_terminal& t) {
    return t.fd >= 0 && t.role == terminal_role::sysop && !t.closing;
}

// The typist went: the sysop attached longest takes the keyboard, unless it only watches.
void hand_on_keyboard() {
    typist_id = 0;
    attached_terminal* next = nullptr;
    for (attached_terminal& t : attached_terminals)
        if (is_sysop(t) && !t.watcher && (!next || t.id < next->id)) next = &t;
    if (!next) return;
    typist_id = next->id;
    next->view.watch_note = {};
    next->view.behind = true;
}

void drop_terminal(attached_terminal& t) {
    if (t.fd >= 0) ::close(t.fd);
    const bool was_typist = t.id == typist_id;
    reset_terminal(t);
    if (was_typist) hand_on_keyboard();
}

void send(attached_terminal& t, std::string_view bytes) {
    if (queue_send(t.out, t.fd, bytes) == send_result::failed) drop_terminal(t);
}

void send_about(attached_terminal& t) {
    visit_about a = visit_about_hook ? visit_about_hook() : visit_about{};
    std::string payload;
    append_u16(payload, a.level);
    append_u16(payload, a.minutes_left);
    append_u16(payload, a.minutes_on);
    payload += a.caller;
    if (!a.door.empty()) send(t, pack_message(attach_message::door, a.door));
    if (t.fd >= 0) send(t, pack_message(attach_message::about, payload));
}

int size_value(std::string_view payload, std::size_t pos) {
    const int v = u16_at(payload, pos);
    return v >= 1 && v <= 1000 ? v : 0;  // 0: not known, taken as the screen's
}

void greet(attached_terminal& t, std::string_view hello) {
    const char role = hello.empty() ? 0 : hello[0];
    if (role == role_list) {
        t.role = terminal_role::listing;
        send_about(t);
        t.closing = true;
    } else if (role == role_attach || role == role_watch) {
        t.role = terminal_role::sysop;
        t.watcher = role == role_watch;
        reset_view(t.view, size_value(hello, 1), size_value(hello, 3));
        if (typist_id == 0 && !t.watcher)
            typist_id = t.id;
        else
            t.view.watch_note = watch_note;
    } else {
        drop_terminal(t);
    }
}

// A watcher takes the keyboard when nobody types, and gives it back.
void take_keyboard(attached_terminal& t, bool take) {
    if (take && typist_id == 0) {
        typist_id = t.id;
        t.view.watch_note = {};
    } else if (!take && typist_id == t.id) {
        t.view.watch_note = watch_note;
        hand_on_keyboard();
    } else {
        return;
    }
    t.view.behind = true;  // the note's cells drawn again
}

// False when the terminal is let go.
bool take_message(attached_terminal& t, attach_message type, std::string_view payload) {
    if (t.role == terminal_role::greeting) {
        if (type != attach_message::hello) {
            drop_terminal(t);
            return false;
        }
        greet(t, payload);
        return t.fd >= 0;
    }
    if (t.role != terminal_role::sysop) return true;
    if (type == attach_message::keys && t.id == typist_id) {
        t.keys += payload.substr(0, max_pending_keys - std::min(t.keys.size(), max_pending_keys));
    } else if (type == attach_message::take && t.watcher) {
        take_keyboard(t, payload == "1");
    } else if (type == attach_message::size) {
        const std::string_view note = t.view.watch_note;
        reset_view(t.view, size_value(payload, 0), size_value(payload, 2));
        t.view.watch_note = note;
    }
    return true;
}

// Typed keys into the keyboard as far as there is room; whether any went in.
bool push_keys(attached_terminal& t) {
    const std::size_t n = keyboard_push(t.keys, t.id);
    t.keys.erase(0, n);
    return n > 0;
}

// One read of what the terminal sent, and the whole messages in it.
void read_terminal(attached_terminal& t) {
    char buf[4096];
    const ssize_t n = ::recv(t.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) return drop_terminal(t);
    t.in.append(buf, static_cast<std::size_t>(n));
    attach_message type{};
    std::string payload;
    while (true) {
        const unpack_result r = unpack_message(t.in, type, payload, max_client_message);
        if (r == unpack_result::broken) return drop_terminal(t);
        if (r == unpack_result::incomplete) break;
        if (!take_message(t, type, payload)) return;
    }
    push_keys(t);
}

void watch_terminal(const attached_terminal& t, int& fd, short& events) {
    if (t.fd < 0) return;
    short wanted = 0;
    // Keys that wait for the keyboard hold the rest back, as a full keyboard does.
    if (t.keys.empty() && !t.closing) wanted |= POLLIN;
    if (!t.out.bytes.empty()) wanted |= POLLOUT;
    fd = t.fd;
    events = wanted;
}

void serve_terminal(std::size_t slot, short revents) {
    attached_terminal& t = attached_terminals[slot];
    if (t.fd >= 0 && (revents & POLLOUT)) send(t, {});
    if (t.fd >= 0 && (revents & (POLLIN | POLLHUP | POLLERR))) read_terminal(t);
}

template <std::size_t I>
void watch_slot(int& fd, short& events) {
    watch_terminal(attached_terminals[I], fd, events);
}

template <std::size_t I>
void serve_slot(short revents) {
    serve_terminal(I, revents);
}

template <std::size_t... I>
void add_slot_sources(std::index_sequence<I...>) {
    (add_wait_source({watch_slot<I>, serve_slot<I>}), ...);
}

void refuse(int fd, std::string_view why) {
    const std::string m = pack_message(attach_message::refused, why);
    [[maybe_unused]] ssize_t n = ::send(fd, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::close(fd);
}

// Only this visit's user, and root, may see the screen and type at it.
void accept_terminals() {
    while (true) {
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        if (!peer_refusal(fd).empty()) {
            refuse(fd, "Refused: this visit is not your user's");
            continue;
        }
        attached_terminal* free_slot = nullptr;
        for (attached_terminal& t : attached_terminals)
            if (t.fd < 0) {
                free_slot = &t;
                break;
            }
        if (!free_slot) {
            refuse(fd, "Refused: too many terminals attached");
            continue;
        }
        reset_terminal(*free_slot);
        free_slot->fd = fd;
        free_slot->id = next_terminal_id++;
        free_slot->connected_ms = monotonic_ms();
    }
}

void watch_listener(int& fd, short& events) {
    if (listen_fd < 0) return;
    fd = listen_fd;
    events = POLLIN;
}

void serve_listener(short) { accept_terminals(); }

// Before every wait: terminals that never said who they are, or were answered, are let
// go; typed keys move on as the keyboard makes room, and the wait then does not block.
void tend_terminals() {
    for (attached_terminal& t : attached_terminals) {
        if (t.fd < 0) continue;
        if (t.role == terminal_role::greeting && monotonic_ms() - t.connected_ms >= greeting_ms) {
            drop_terminal(t);
        } else if (t.closing &&
                   (t.out.bytes.empty() || queue_stalled_ms(t.out) >= attached_stall_ms)) {
            drop_terminal(t);
        } else if (!t.keys.empty() && push_keys(t)) {
            ++wait_progress;
        }
    }
}

// When tend_terminals or a frame must look again: a greeting's time, or a stall limit.
std::int64_t terminals_due_in_ms() {
    std::int64_t due = -1;
    auto take = [&due](std::int64_t in) {
        in = std::max<std::int64_t>(0, in);
        due = due < 0 ? in : std::min(due, in);
    };
    for (const attached_terminal& t : attached_terminals) {
        if (t.fd < 0) continue;
        if (t.role == terminal_role::greeting) take(t.connected_ms + greeting_ms - monotonic_ms());
        if (!t.out.bytes.empty()) take(attached_stall_ms - queue_stalled_ms(t.out));
    }
    return due;
}

// The typist's keys, when the keyboard is polled in the middle of output.
void pull_typist_keys() {
    for (attached_terminal& t : attached_terminals) {
        if (!is_sysop(t) || t.id != typist_id) continue;
        if (t.keys.empty()) read_terminal(t);
        if (t.fd >= 0 && !t.keys.empty()) push_keys(t);
    }
}

bool any_sysop() {
    for (const attached_terminal& t : attached_terminals)
        if (is_sysop(t)) return true;
    return false;
}

// What a watcher has not been told yet: whether its keys count, and the visit's state.
void tell_watcher(attached_terminal& t, const visit_about& about) {
    const bool typing = t.id == typist_id;
    if (!t.told || typing != t.told_typing)
        send(t, pack_message(attach_message::keyboard, typing ? "1" : "0"));
    t.told_typing = typing;
    if (t.fd < 0 || (t.told && about == t.told_about)) return;
    const std::int64_t idle_ms = std::max<std::int64_t>(0, monotonic_ms() - about.last_key_ms);
    send(t, pack_message(
                attach_message::status,
                status_payload({about.level, about.minutes_left, about.minutes_on,
                                static_cast<int>(std::min<std::int64_t>(idle_ms / 1000, 0xFFFF)),
                                screen_rows, about.caller,
                                about.door.empty() ? about.program : about.door})));
    t.told = true;
    t.told_about = about;
}

bool any_watcher() {
    for (const attached_terminal& t : attached_terminals)
        if (is_sysop(t) && t.watcher) return true;
    return false;
}

// Each attached sysop's frame. One that is behind gets none, and is compared whole once
// it has caught up; one that stays behind for the stall limit is let go.
void frame_terminals() {
    const visit_about about =
        visit_about_hook && any_watcher() ? visit_about_hook() : visit_about{};
    for (attached_terminal& t : attached_terminals) {
        if (!is_sysop(t)) continue;
        if (!t.out.bytes.empty()) {
            send(t, {});
            if (t.fd < 0) continue;
            if (!t.out.bytes.empty()) {
                t.view.behind = true;
                if (queue_stalled_ms(t.out) >= attached_stall_ms) drop_terminal(t);
                continue;
            }
        }
        if (t.watcher) tell_watcher(t, about);
        if (t.fd < 0) continue;
        const std::string frame = view_frame(t.view);
        if (!frame.empty()) send(t, pack_messages(attach_message::screen, frame));
    }
}

void repaint_terminals() {
    for (attached_terminal& t : attached_terminals) t.view.unknown = true;
}

void close_served() {
    for (attached_terminal& t : attached_terminals) {
        if (t.fd >= 0) ::close(t.fd);
        reset_terminal(t);
    }
    if (listen_fd >= 0) {
        ::close(listen_fd);
        ::unlink(socket_path.c_str());
    }
    listen_fd = -1;
    socket_path.clear();
    crash_path[0] = 0;
    typist_id = 0;
    other_viewers = {};
    other_keys_hook = nullptr;
}

void register_hooks() {
    if (hooks_registered) return;
    hooks_registered = true;
    add_wait_source({watch_listener, serve_listener});
    add_slot_sources(std::make_index_sequence<max_attached>());
    add_flush_hook(tend_terminals);
    add_due_hook(terminals_due_in_ms);
    add_exit_hook(stop_serving);
    on_crash(unlink_on_crash);
}

}  // namespace

void init_console_server() {
    close_served();
    next_terminal_id = 1;
    visit_about_hook = nullptr;
}

std::string console_run_dir() {
    std::string dir = get_env("PORTICO_RUN");
    if (!dir.empty()) return dir;
    std::string runtime = get_env("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return runtime + "/portico";
    return "/tmp/portico-" + std::to_string(::geteuid());
}

std::string console_socket_name(std::string_view dir, std::string_view label) {
    return std::string(dir) + "/node" + std::string(label) + ".sock";
}

std::string console_socket_label(std::string_view file_name) {
    if (file_name.size() <= 9 || !file_name.starts_with("node") || !file_name.ends_with(".sock"))
        return {};
    return std::string(file_name.substr(4, file_name.size() - 9));
}

bool valid_node_label(std::string_view label) {
    return !label.empty() && label.size() <= 20 &&
           std::all_of(label.begin(), label.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      c == '-';
           });
}

served_socket serve_console(std::string_view node) {
    close_served();
    served_socket s;
    const std::string dir = console_run_dir();
    s.error = prepare_dir(dir);
    if (!s.error.empty()) return s;
    s.label = node;
    register_hooks();
    bind_result r = bind_result::failed;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string path = console_socket_name(dir, s.label);
        if (!fits_address(path)) {
            s.error = "the name " + path + " is too long";
            return s;
        }
        r = bind_socket(path, listen_fd);
        if (r != bind_result::taken) break;
        s.name_taken = true;
        s.label = std::string(node) + "-" + std::to_string(::getpid());
    }
    if (r != bind_result::bound) {
        s.error = "cannot serve " + console_socket_name(dir, s.label);
        return s;
    }
    socket_path = s.path = console_socket_name(dir, s.label);
    other_viewers = {any_sysop, frame_terminals, repaint_terminals};
    other_keys_hook = pull_typist_keys;
    return s;
}

int typing_terminal() {
    if (last_key_source == console_keys) return -1;
    for (std::size_t i = 0; i < attached_terminals.size(); ++i)
        if (is_sysop(attached_terminals[i]) && attached_terminals[i].id == last_key_source)
            return static_cast<int>(i);
    return -1;
}

bool lend_terminal(int slot, int pty_master) {
    attached_terminal& t = attached_terminals[static_cast<std::size_t>(slot)];
    if (!is_sysop(t) || queue_drain(t.out, t.fd, lend_ms) != send_result::done) return false;
    const std::string m = pack_message(attach_message::shell);
    return send_with_descriptor(t.fd, m, pty_master) == static_cast<long>(m.size());
}

void take_terminal_back(int slot) {
    attached_terminal& t = attached_terminals[static_cast<std::size_t>(slot)];
    if (!is_sysop(t)) return;
    t.view.unknown = true;
    send(t, pack_message(attach_message::back));
}

int terminal_rows(int slot) { return attached_terminals[static_cast<std::size_t>(slot)].view.rows; }
int terminal_cols(int slot) { return attached_terminals[static_cast<std::size_t>(slot)].view.cols; }

void stop_serving() {
    if (listen_fd < 0) return;
    const std::string code(1, static_cast<char>(ending_code));
    for (attached_terminal& t : attached_terminals) {
        if (!is_sysop(t)) continue;
        // Whatever the terminal missed, the last screen whole; sent if it takes it now.
        t.view.behind = true;
        send(t, pack_messages(attach_message::screen, view_frame(t.view) + view_leave(t.view)) +
                    pack_message(attach_message::ended, code));
    }
    close_served();
}

}  // namespace platform
