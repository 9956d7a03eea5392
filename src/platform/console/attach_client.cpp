#include "platform/console/attach_client.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/console_protocol.h"
#include "platform/console/console_server.h"
#include "platform/console/console_trust.h"
#include "platform/console/keyboard.h"
#include "platform/line/cp437.h"
#include "platform/os/crash_signals.h"

namespace platform {

namespace {

constexpr std::size_t max_server_message = max_payload;
constexpr std::size_t keys_per_message = 64;
constexpr std::size_t door_width = 24;  // of a door's name in the listing

termios saved_mode{};
volatile std::sig_atomic_t raw_on = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t resumed = 0;

// Async-signal-safe, for the crash handler too.
void restore_terminal() {
    if (!raw_on) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    raw_on = 0;
}

void raw_terminal() {
    termios raw = saved_mode;
    ::cfmakeraw(&raw);
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) raw_on = 1;
}

void on_resize(int) { resized = 1; }
void on_resume(int) { resumed = 1; }

// Killed, or the terminal hung up: a detach, at once, even from the middle of a write to
// a terminal that stopped reading. The visit sees the socket close.
void on_stop(int) {
    restore_terminal();
    // Said only if the terminal takes it now: it may be the one that stopped reading.
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    constexpr char said[] = "\x1b[0m\x1b[?25h\r\nDetached; the visit goes on.\r\n";
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, said, sizeof said - 1);
    ::fcntl(STDOUT_FILENO, F_SETFL, flags);
    ::_exit(0);
}

// Looked at between waits; blocked but while the session waits, so none is missed.
constexpr int session_signals[] = {SIGWINCH, SIGCONT};
constexpr int stop_signals[] = {SIGHUP, SIGTERM, SIGINT};

void catch_session_signals() {
    for (int sig : session_signals) {
        struct sigaction sa {};
        sa.sa_handler = sig == SIGWINCH ? on_resize : on_resume;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
    for (int sig : stop_signals) {
        struct sigaction sa {};
        sa.sa_handler = on_stop;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
}

void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        } else {
            return;
        }
    }
}

winsize terminal_size() {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) ws = {};
    return ws;
}

std::string size_payload() {
    const winsize ws = terminal_size();
    std::string p;
    append_u16(p, ws.ws_row);
    append_u16(p, ws.ws_col);
    return p;
}

// A name from the directory or the command line as the terminal can show it, never as
// controls it would act on: a byte outside printable ASCII as \xNN.
std::string shown_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f) {
            out += c;
        } else {
            constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

// A visit whose backlog is full does not take the connection: it is waited for this long.
constexpr int connect_wait_ms = 2000;

enum class connected : std::uint8_t { yes, nobody, busy };

// The socket connected in fd; busy when the visit did not take it within connect_wait_ms.
connected connect_to(const std::string& path, int& fd) {
    fd = -1;
    sockaddr_un a{};
    if (path.size() >= sizeof a.sun_path) return connected::nobody;
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), path.size());
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return connected::nobody;
    for (int waited = 0;; waited += 50) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return connected::yes;
        }
        const bool full = errno == EAGAIN || errno == EINTR;
        if (!full || waited >= connect_wait_ms) {
            ::close(fd);
            fd = -1;
            return full ? connected::busy : connected::nobody;
        }
        ::usleep(50'000);
    }
}

// The visit's socket, connected in fd only when it and what answers on it are this user's
// or root's; otherwise nobody, with the reason when there is one (none: nothing answers),
// or busy.
connected connect_trusted(const std::string& path, int& fd, std::string& refusal) {
    fd = -1;
    refusal = socket_file_refusal(path);
    if (!refusal.empty()) return connected::nobody;
    const connected c = connect_to(path, fd);
    if (c != connected::yes) return c;
    refusal = peer_refusal(fd);
    if (refusal.empty()) return connected::yes;
    ::close(fd);
    fd = -1;
    return connected::nobody;
}

void send_message(int fd, attach_message type, std::string_view payload) {
    const std::string m = pack_message(type, payload);
    [[maybe_unused]] ssize_t n = ::send(fd, m.data(), m.size(), MSG_NOSIGNAL);
}

// What the socket has, with a descriptor that came along kept in passed_fd. False when
// the visit has closed it.
bool receive(int fd, std::string& in, int& passed_fd) {
    char buf[65536];
    const long n = receive_with_descriptor(fd, buf, sizeof buf, passed_fd);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    in.append(buf, static_cast<std::size_t>(n));
    return true;
}

// A name of the caller as the terminal can show it: every byte its CP437 glyph.
std::string shown_text(std::string_view cp437, std::size_t width) {
    std::string out;
    std::size_t n = 0;
    for (char c : cp437.substr(0, width)) {
        out += cp437_utf8[static_cast<unsigned char>(c)].text();
        ++n;
    }
    return out + std::string(width - n, ' ');
}

struct listed_visit {
    std::string label;
    bool answered = false;
    visit_about about;
};

enum class asked : std::uint8_t { nobody, busy, answered };

// The visit's answer to a listing, within the wait. A socket that nobody accepts on is a
// killed visit's; one that accepts but does not answer belongs to a visit that is busy
// (the sysop's shell runs).
// A socket that is not to be trusted is not asked, and not listed.
asked ask_about(const std::string& path, visit_about& about) {
    int fd = -1;
    std::string refusal;
    const connected c = connect_trusted(path, fd, refusal);
    if (c != connected::yes) return c == connected::busy ? asked::busy : asked::nobody;
    std::string hello(1, role_list);
    append_u16(hello, 0);
    append_u16(hello, 0);
    send_message(fd, attach_message::hello, hello);
    std::string in, payload;
    int passed = -1;
    attach_message type{};
    bool answered = false;
    while (!answered) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, listing_wait_ms) <= 0 || !receive(fd, in, passed)) break;
        while (!answered &&
               unpack_message(in, type, payload, max_server_message) == unpack_result::message) {
            if (type == attach_message::door) about.door = payload;
            if (type == attach_message::about) answered = true;
        }
    }
    if (answered) {
        about.level = u16_at(payload, 0);
        about.minutes_left = static_cast<std::int16_t>(u16_at(payload, 2));
        about.minutes_on = u16_at(payload, 4);
        about.caller = payload.size() > 6 ? payload.substr(6) : std::string();
    }
    if (passed >= 0) ::close(passed);
    ::close(fd);
    return answered ? asked::answered : asked::busy;
}

std::vector<listed_visit> live_visits(const std::string& dir) {
    std::vector<listed_visit> visits;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return visits;
    while (const dirent* e = ::readdir(d)) {
        listed_visit v;
        v.label = console_socket_label(e->d_name);
        if (v.label.empty()) continue;
        const asked a = ask_about(console_socket_name(dir, v.label), v.about);
        if (a == asked::nobody) continue;
        v.answered = a == asked::answered;
        visits.push_back(v);
    }
    ::closedir(d);
    std::sort(visits.begin(), visits.end(),
              [](const listed_visit& a, const listed_visit& b) { return a.label < b.label; });
    return visits;
}

void print_visits(const std::string& dir, const std::vector<listed_visit>& visits) {
    std::printf("Visits served in %s:\n", shown_name(dir).c_str());
    std::printf("  %-10s %-25s %5s %5s %8s  %s\n", "Node", "Caller", "Level", "Left", "On line",
                "Door");
    for (const listed_visit& v : visits) {
        const std::string label = shown_name(v.label);
        if (!v.answered) {
            std::printf("  %-10s (busy: not answering)\n", label.c_str());
            continue;
        }
        const std::string door = shown_text(v.about.door, door_width);
        std::printf("  %-10s %s %5d %5d %5d:%02d  %s\n", label.c_str(),
                    shown_text(v.about.caller, 25).c_str(), v.about.level, v.about.minutes_left,
                    v.about.minutes_on / 60, v.about.minutes_on % 60,
                    v.about.door.empty() ? "-" : door.c_str());
    }
}

enum class session_end : std::uint8_t { ended, detached, terminal_gone, gone, refused };

struct session {
    int fd = -1;
    std::string in;         // from the visit, not yet a whole message
    int passed_fd = -1;     // a descriptor that came with a message
    int shell_master = -1;  // the pty of the sysop's shell, while it runs
    int exit_code = 0;
    std::string refusal;
};

// The keys the decoder has ready go to the visit as whole keys.
void send_keys(session& s) {
    std::string keys;
    while (keyboard_has_byte()) keys += static_cast<char>(keyboard_take());
    for (std::size_t at = 0; at < keys.size();) {
        std::size_t n = std::min(keys_per_message, keys.size() - at);
        if (at + n < keys.size() && keys[at + n - 1] == 0) --n;  // an extended key whole
        if (n == 0) n = 2;
        send_message(s.fd, attach_message::keys, std::string_view(keys).substr(at, n));
        at += n;
    }
}

// Keys typed at the terminal; false at the detach key.
bool typed(session& s, std::string_view bytes) {
    const std::size_t detach = bytes.find(detach_key);
    std::string_view keys = bytes.substr(0, detach);
    while (!keys.empty()) {
        keys.remove_prefix(keyboard_input(keys));
        send_keys(s);
    }
    if (detach == std::string_view::npos) return true;
    // What was typed before the detach key still counts, a lone Esc included.
    keyboard_escape_timeout();
    send_keys(s);
    return false;
}

void end_shell(session& s) {
    if (s.shell_master < 0) return;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(s.shell_master, buf, sizeof buf)) > 0)
        write_all(STDOUT_FILENO, std::string_view(buf, static_cast<std::size_t>(n)));
    ::close(s.shell_master);
    s.shell_master = -1;
}

void start_shell(session& s) {
    end_shell(s);
    s.shell_master = s.passed_fd;
    s.passed_fd = -1;
    if (s.shell_master < 0) return;
    ::fcntl(s.shell_master, F_SETFL, ::fcntl(s.shell_master, F_GETFL) | O_NONBLOCK);
    const winsize ws = terminal_size();
    ::ioctl(s.shell_master, TIOCSWINSZ, &ws);
}

// The visit's messages; false once it has ended or refused.
bool take_messages(session& s, session_end& end) {
    attach_message type{};
    std::string payload;
    while (true) {
        const unpack_result r = unpack_message(s.in, type, payload, max_server_message);
        if (r == unpack_result::incomplete) return true;
        if (r == unpack_result::broken) {
            end = session_end::gone;
            return false;
        }
        switch (type) {
            case attach_message::screen: write_all(STDOUT_FILENO, payload); break;
            case attach_message::shell: start_shell(s); break;
            case attach_message::back: end_shell(s); break;
            case attach_message::ended:
                s.exit_code = payload.empty() ? 0 : static_cast<unsigned char>(payload[0]);
                end = session_end::ended;
                return false;
            case attach_message::refused:
                s.refusal = payload;
                end = session_end::refused;
                return false;
            default: break;
        }
    }
}

session_end run_session(session& s) {
    sigset_t caught, waiting;
    sigemptyset(&caught);
    for (int sig : session_signals) sigaddset(&caught, sig);
    ::sigprocmask(SIG_BLOCK, &caught, &waiting);
    session_end end = session_end::gone;
    while (true) {
        if (resumed) {  // back from a stop: the terminal's mode, and the whole screen
            resumed = 0;
            raw_terminal();
            resized = 1;
        }
        if (resized) {
            resized = 0;
            send_message(s.fd, attach_message::size, size_payload());
            if (s.shell_master >= 0) {
                const winsize ws = terminal_size();
                ::ioctl(s.shell_master, TIOCSWINSZ, &ws);
            }
        }
        pollfd p[3] = {{STDIN_FILENO, POLLIN, 0}, {s.fd, POLLIN, 0}, {s.shell_master, POLLIN, 0}};
        // A key sequence begun waits the escape time-out for its rest.
        const timespec escape{0, escape_timeout_ms * 1'000'000L};
        const int n =
            ::ppoll(p, s.shell_master >= 0 ? 3 : 2, raw_count > 0 ? &escape : nullptr, &waiting);
        if (n < 0) continue;
        if (n == 0) {
            keyboard_escape_timeout();
            send_keys(s);
            continue;
        }
        if (p[1].revents) {
            if (!receive(s.fd, s.in, s.passed_fd)) break;
            if (!take_messages(s, end)) break;
        }
        if (s.shell_master >= 0 && p[2].revents) {
            char buf[4096];
            const ssize_t got = ::read(s.shell_master, buf, sizeof buf);
            if (got > 0)
                write_all(STDOUT_FILENO, std::string_view(buf, static_cast<std::size_t>(got)));
            else if (got == 0 || errno != EAGAIN)
                end_shell(s);  // the shell's side is closed; the visit says when it is back
        }
        if (p[0].revents & POLLIN) {
            char buf[1024];
            const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
            if (got <= 0) {  // the terminal has gone: as good as a detach
                end = session_end::terminal_gone;
                break;
            }
            const std::string_view bytes(buf, static_cast<std::size_t>(got));
            if (s.shell_master >= 0) {
                write_all(s.shell_master, bytes);
            } else if (!typed(s, bytes)) {
                end = session_end::detached;
                break;
            }
        } else if (p[0].revents & (POLLHUP | POLLERR)) {
            end = session_end::terminal_gone;
            break;
        }
    }
    ::sigprocmask(SIG_SETMASK, &waiting, nullptr);
    return end;
}

int attach_to(const std::string& path, const std::string& label) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        std::fprintf(
            stderr,
            "portico --attach: the sysop's terminal is needed on standard input and output\n");
        return 1;
    }
    session s;
    std::string refusal;
    const connected c = connect_trusted(path, s.fd, refusal);
    if (c == connected::nobody && !refusal.empty()) {
        std::fprintf(stderr, "portico --attach: refused: %s %s\n", shown_name(path).c_str(),
                     refusal.c_str());
        return 1;
    }
    if (c != connected::yes) {
        std::fprintf(stderr, "portico --attach: %s node %s (%s)\n",
                     c == connected::busy ? "too many terminals wait for" : "no visit answers as",
                     shown_name(label).c_str(), shown_name(path).c_str());
        return 1;
    }
    send_message(s.fd, attach_message::hello, std::string(1, role_attach) + size_payload());
    if (::tcgetattr(STDIN_FILENO, &saved_mode) != 0) return 1;
    on_crash(restore_terminal);
    catch_session_signals();
    init_keyboard();
    raw_terminal();
    const session_end end = run_session(s);
    end_shell(s);
    if (end != session_end::ended) {
        // Below whatever the visit drew last, in the terminal's own colours.
        const winsize ws = terminal_size();
        write_all(STDOUT_FILENO, "\x1b[0m\x1b[?25h\x1b[" +
                                     std::to_string(std::max<int>(ws.ws_row, 1)) + ";1H\r\n");
    }
    restore_terminal();
    if (s.passed_fd >= 0) ::close(s.passed_fd);
    ::close(s.fd);
    const std::string node = shown_name(label);
    switch (end) {
        case session_end::ended:
            std::printf("The visit on node %s ended with exit code %d.\n", node.c_str(),
                        s.exit_code);
            return 0;
        case session_end::detached:
        case session_end::terminal_gone:
            std::printf("Detached from node %s; the visit goes on.\n", node.c_str());
            return 0;
        case session_end::refused: std::printf("%s\n", shown_name(s.refusal).c_str()); return 1;
        case session_end::gone: break;
    }
    std::printf("The visit on node %s has gone.\n", node.c_str());
    return 1;
}

}  // namespace

int attach_console(std::string_view node) {
    const std::string dir = console_run_dir();
    const std::string refusal = run_dir_refusal(dir);
    if (!refusal.empty()) {
        std::fprintf(stderr, "portico --attach: refused: the run directory %s %s\n",
                     shown_name(dir).c_str(), refusal.c_str());
        return 1;
    }
    if (!node.empty()) {
        if (!valid_node_label(node)) {
            std::fprintf(stderr, "portico --attach: no such node: %s\n", shown_name(node).c_str());
            return 1;
        }
        return attach_to(console_socket_name(dir, node), std::string(node));
    }
    const std::vector<listed_visit> visits = live_visits(dir);
    if (visits.empty()) {
        std::printf("No visit is served in %s.\n", shown_name(dir).c_str());
        return 1;
    }
    print_visits(dir, visits);
    std::fflush(stdout);
    if (visits.size() > 1) {
        std::printf("Attach to one with: portico --attach NODE\n");
        return 0;
    }
    return attach_to(console_socket_name(dir, visits[0].label), visits[0].label);
}

}  // namespace platform
