#include "platform/line/serial_line.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "platform/line/charset_codec.h"
#include "platform/line/line_charset.h"
#include "platform/line/telnet_codec.h"
#include "platform/os/checked_number.h"
#include "platform/os/clock.h"
#include "platform/os/crash_signals.h"
#include "platform/os/descriptors.h"
#include "platform/os/end_signals.h"
#include "platform/os/process.h"

namespace platform {

namespace {

// A descriptor as the line found it, to give back.
struct saved_descriptor {
    int fd = -1;
    int flags = 0;
    bool had_mode = false;
    termios mode{};
    int no_delay = -1;     // TCP_NODELAY as found on a TCP socket; -1: not one
    int not_sent = -1;     // TCP_NOTSENT_LOWAT as found on a TCP socket
    int send_buffer = -1;  // SO_SNDBUF as found on a local socket
};

// How the kernel's share of the display is bounded on the descriptor written to.
enum class kernel_queue : std::uint8_t {
    own_size,  // by a send buffer made small (a local socket), or not at all (a pty, a pipe)
    unsent,    // TCP: by its count of bytes not yet sent
    queued,    // a serial device: by its driver's count of bytes not yet sent
};

std::array<saved_descriptor, 2> saved{};
bool owns_descriptors = false;  // a device or an accepted socket: closed at the end
bool device_clocal = false;     // the device ignores its carrier line
bool device_crtscts = false;    // the device uses RTS/CTS flow control
bool exit_hook_registered = false;
std::uint64_t bytes_written = 0;  // to tell a final flush that makes progress
std::string translated;           // a batch for the caller's terminal, before telnet's framing
bool encoding = false;            // telnet is framing the display, not answering
// The kernel took no more of the display at the last write: the line tries again once the
// main flow waits, not at every byte the UART offers it meanwhile.
bool kernel_full = false;
bool caller_heard = false;  // the last flush let the caller's bytes in first instead
kernel_queue out_queue = kernel_queue::own_size;

constexpr std::string_view telnet_prefix = "telnet:";
constexpr std::string_view listen_prefix = "listen:";
constexpr std::string_view descriptor_prefix = "fd:";

bool fatal_errno(int e) { return e != EAGAIN && e != EWOULDBLOCK && e != EINTR; }

// Raw mode: no echo, no line editing, no signals from keys, bytes as they are both ways.
// The speed and the character format stay as the host set them.
void set_raw(termios& t) {
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

void take_descriptor(std::size_t slot, int fd) {
    saved_descriptor& s = saved[slot];
    s.fd = fd;
    s.flags = ::fcntl(fd, F_GETFL);
    s.had_mode = ::isatty(fd) && ::tcgetattr(fd, &s.mode) == 0;
    if (s.flags >= 0) ::fcntl(fd, F_SETFL, s.flags | O_NONBLOCK);
    if (s.had_mode) {
        termios raw = s.mode;
        set_raw(raw);
        ::tcsetattr(fd, TCSANOW, &raw);
    }
    // The line batches its writes itself: on TCP, waiting for an acknowledgement before
    // sending a short segment would hold back the end of every batch.
    int no_delay = 0;
    socklen_t size = sizeof no_delay;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &no_delay, &size) == 0) {
        s.no_delay = no_delay;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
}

// The descriptor written to keeps little of the display in the kernel: how it is bounded.
kernel_queue bound_kernel_share(saved_descriptor& s) {
    const int fd = s.fd;
    int value = 0;
    socklen_t size = sizeof value;
    if (s.no_delay >= 0) {
        // Woken to write only once what waits unsent has gone below the bound.
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &value, &size) != 0)
            return kernel_queue::own_size;
        s.not_sent = value;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &line_tcp_unsent, sizeof line_tcp_unsent);
        return kernel_queue::unsent;
    }
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &value, &size) == 0 && value == AF_UNIX &&
        ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &s.send_buffer, &size) == 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &line_socket_send_buffer,
                     sizeof line_socket_send_buffer);
        return kernel_queue::own_size;
    }
    // A pty has no modem lines and no count of what it holds; a serial device has both.
    if (s.had_mode && ::ioctl(fd, TIOCMGET, &value) == 0) return kernel_queue::queued;
    return kernel_queue::own_size;
}

// Both of the line's descriptors (one, when it is read and written alike).
void take_descriptors() {
    take_descriptor(0, line_in_fd);
    if (line_out_fd != line_in_fd) take_descriptor(1, line_out_fd);
    out_queue = bound_kernel_share(saved[line_out_fd != line_in_fd ? 1 : 0]);
}

// How many more bytes of the display the kernel may be given now.
std::size_t kernel_room() {
    int queued = 0, bound = 0;
    switch (out_queue) {
        case kernel_queue::own_size: return SIZE_MAX;
        case kernel_queue::unsent:
            bound = line_tcp_unsent;
            if (::ioctl(line_out_fd, SIOCOUTQNSD, &queued) != 0) return SIZE_MAX;
            break;
        case kernel_queue::queued:
            bound = line_device_queued;
            if (::ioctl(line_out_fd, TIOCOUTQ, &queued) != 0) return SIZE_MAX;
            break;
    }
    return queued < bound ? static_cast<std::size_t>(bound - queued) : 0;
}

// Newest first, so that a descriptor taken twice (one terminal both ways) ends as found.
void give_back_descriptors() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        if (it->fd < 0) continue;
        if (it->had_mode) ::tcsetattr(it->fd, TCSANOW, &it->mode);
        if (it->flags >= 0) ::fcntl(it->fd, F_SETFL, it->flags);
        if (it->no_delay >= 0)
            ::setsockopt(it->fd, IPPROTO_TCP, TCP_NODELAY, &it->no_delay, sizeof it->no_delay);
        if (it->not_sent >= 0)
            ::setsockopt(it->fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &it->not_sent,
                         sizeof it->not_sent);
        // The kernel reports twice what it was asked for, the half being its bookkeeping.
        if (it->send_buffer >= 0) {
            const int asked = it->send_buffer / 2;
            ::setsockopt(it->fd, SOL_SOCKET, SO_SNDBUF, &asked, sizeof asked);
        }
        *it = saved_descriptor{};
    }
}

void append_input(const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        auto b = static_cast<std::uint8_t>(bytes[i]);
        // CR NUL is a telnet client's Enter; the NUL is padding, not a key.
        if (line_after_cr && b == 0) {
            line_after_cr = false;
            continue;
        }
        line_after_cr = b == '\r';
        if (line_input_end < line_input.size()) line_input[line_input_end++] = b;
    }
}

void append_wire(const char* bytes, std::size_t n) {
    (encoding ? line_wire : line_replies).append(bytes, n);
}

void start_telnet(bool offer) {
    if (line_telnet) telnet_start(offer, append_input, append_wire);
}

bool open_descriptors(int in, int out) {
    if (::fcntl(in, F_GETFL) < 0 || ::fcntl(out, F_GETFL) < 0) {
        line_error = std::strerror(errno);
        return false;
    }
    line_in_fd = in;
    line_out_fd = out;
    take_descriptors();
    return true;
}

bool open_device(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        line_error = std::strerror(errno);
        return false;
    }
    owns_descriptors = true;
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        device_clocal = t.c_cflag & CLOCAL;
        device_crtscts = t.c_cflag & CRTSCTS;
    }
    return open_descriptors(fd, fd);
}

bool open_listener(std::string_view where) {
    // The port is a number of 16 bits, checked here: the resolver would wrap a larger one.
    std::size_t colon = where.rfind(':');
    std::optional<std::uint16_t> port_number;
    if (colon != std::string_view::npos)
        port_number = parse_number<std::uint16_t>(where.substr(colon + 1));
    if (!port_number) {
        line_error = "no port in " + std::string(where);
        return false;
    }
    std::string host(where.substr(0, colon)), port = std::to_string(*port_number);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
    if (rc != 0) {
        line_error = ::gai_strerror(rc);
        return false;
    }
    int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    bool ok = fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 1) == 0;
    ::freeaddrinfo(found);
    if (!ok) {
        line_error = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    line_listen_fd = fd;
    return true;
}

// Bytes of a buffer to the descriptor, at most `limit`, until the kernel takes no more:
// `sent` counts them; false when a write was refused or the line went with it.
bool write_some(const std::string& bytes, std::size_t& sent, std::size_t limit) {
    while (sent < bytes.size() && limit > 0) {
        const std::size_t asked = std::min(bytes.size() - sent, limit);
        ssize_t n = ::write(line_out_fd, bytes.data() + sent, asked);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            limit -= static_cast<std::size_t>(n);
            bytes_written += static_cast<std::uint64_t>(n);
            line_progress_ms = monotonic_ms();
            // The kernel took what it had room for: another write now would only be refused.
            if (static_cast<std::size_t>(n) < asked) return true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && fatal_errno(errno)) line_hang_up();
            return false;
        }
    }
    return true;
}

// The first place from `at` on in the encoded display where a cut leaves whole what the
// caller's side decodes: not inside a doubled IAC, and with `characters`, not inside a
// UTF-8 character. The wire always begins at such a place.
std::size_t wire_boundary(std::size_t at, bool characters) {
    if (telnet_active) {
        std::size_t iacs = 0;
        while (iacs < at && static_cast<std::uint8_t>(line_wire[at - iacs - 1]) == 0xFF) ++iacs;
        if (iacs % 2) ++at;
    }
    if (characters && line_charset == charset::utf8)
        while (at < line_wire.size() && (static_cast<std::uint8_t>(line_wire[at]) & 0xC0) == 0x80)
            ++at;
    return std::min(at, line_wire.size());
}

bool replies_pending() { return line_replies_sent < line_replies.size(); }
bool display_pending() { return line_batch_count > 0 || line_wire_sent < line_wire.size(); }

// Telnet's answers go between two whole sequences of the display, ahead of what is left of
// it: a display held by the caller's XOFF does not hold them back.
void write_replies() {
    if (!replies_pending()) return;
    std::size_t boundary = wire_boundary(line_wire_sent, false);
    if (!write_some(line_wire, line_wire_sent, boundary - line_wire_sent) ||
        line_wire_sent < boundary)
        return;
    if (!write_some(line_replies, line_replies_sent, SIZE_MAX) ||
        line_replies_sent < line_replies.size())
        return;
    line_replies.clear();
    line_replies_sent = 0;
}

void write_wire() {
    if (!write_some(line_wire, line_wire_sent, kernel_room())) return;
    if (line_wire_sent < line_wire.size()) return;
    line_wire.clear();
    line_wire_sent = 0;
}

// The batch onto the wire buffer, encoded: for the caller's terminal first (its character
// set, the colours named), telnet's framing after it. What was sent of the wire goes first, as far
// as the wire then still begins between two whole sequences.
void encode_batch() {
    if (line_batch_count == 0) return;
    if (line_wire_sent > 0) {
        const std::size_t sent = line_wire_sent;
        const std::size_t from = wire_boundary(sent, false) == sent ? sent : sent - 1;
        line_wire.erase(0, from);
        line_wire_sent = sent - from;
    }
    const std::string_view bytes(line_batch.data(), line_batch_count);
    std::string& encoded = telnet_active ? translated : line_wire;
    if (telnet_active) translated.clear();
    if (line_charset == charset::utf8)
        append_utf8(encoded, bytes);
    else
        append_for_cp437(encoded, bytes);
    if (telnet_active) {
        encoding = true;
        telnet_encode(translated.data(), translated.size());
        encoding = false;
    }
    line_batch_count = 0;
}

// Whether output waits for the descriptor: telnet's answers, and the display unless it is
// held.
bool output_pending() { return replies_pending() || (!line_held && display_pending()); }

// Room to read: for the bytes themselves, and for what telnet may answer to them.
bool input_room() {
    return line_input.size() - line_input_end + line_input_start >= line_read_size &&
           line_replies.size() - line_replies_sent <= line_reply_limit;
}

std::int64_t real_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What is pending, waiting for the descriptor, until it is out or makes no progress for
// the given time. Real time: this wait blocks, so a test's virtual clock would never
// move on.
void flush_waiting(std::int64_t patience_ms) {
    std::int64_t last = real_ms();
    while (line_connected && output_pending()) {
        std::uint64_t before = bytes_written;
        line_flush();
        if (!line_connected || !output_pending()) return;
        if (bytes_written != before) last = real_ms();
        std::int64_t left = last + patience_ms - real_ms();
        if (left <= 0 || end_signalled()) return;
        pollfd p{line_out_fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 100)));
    }
}

// What the caller still sent is read and dropped, so that closing a socket does not reset
// it before the caller has read our last bytes.
void discard_input() {
    char buf[line_read_size];
    while (::read(line_in_fd, buf, sizeof buf) > 0) {}
}

// DTR dropped on a line without a modem: the caller is let go.
void disconnect() {
    flush_waiting(line_final_flush_ms);
    if (line_is_socket) {
        ::shutdown(line_out_fd, SHUT_WR);
        discard_input();
    }
    line_hang_up();
    give_back_descriptors();
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, line_in_fd);
        if (line_out_fd != line_in_fd) ::dup2(null, line_out_fd);
        ::close(null);
    }
}

void check_end_signal() {
    if (line_connected && end_signalled()) line_hang_up();
}

}  // namespace

bool line_open() {
    if (line_type != line_kind::none) return true;
    if (!exit_hook_registered) {
        exit_hook_registered = true;
        add_exit_hook(line_close);
        on_crash(give_back_descriptors);
    }
    std::signal(SIGPIPE, SIG_IGN);  // a caller who goes is an error from write, not a death
    std::string name = get_env("COMLINK");
    if (name.empty()) name = line_default_name;
    std::string_view target = name;
    line_error.clear();
    line_telnet = target.starts_with(telnet_prefix);
    if (line_telnet) target.remove_prefix(telnet_prefix.size());
    bool ok;
    if (target.starts_with(listen_prefix)) {
        line_telnet = true;
        line_type = line_kind::listener;
        ok = open_listener(target.substr(listen_prefix.size()));
    } else if (target == "stdio") {
        line_type = line_kind::stdio;
        ok = open_descriptors(STDIN_FILENO, STDOUT_FILENO);
    } else if (target.starts_with(descriptor_prefix)) {
        line_type = line_kind::descriptor;
        std::optional<int> fd = parse_number<int>(target.substr(descriptor_prefix.size()));
        ok = fd && *fd >= 0 && open_descriptors(*fd, *fd);
        if (!fd || *fd < 0) line_error = "not a descriptor number";
    } else {
        line_type = line_kind::device;
        ok = open_device(std::string(target));
    }
    if (!ok) {
        line_error = name + ": " + line_error;
        return false;
    }
    line_connected = line_type != line_kind::listener;
    if (line_connected) {
        struct stat st {};
        line_is_socket = ::fstat(line_out_fd, &st) == 0 && S_ISSOCK(st.st_mode);
        start_telnet(false);
    }
    line_progress_ms = monotonic_ms();
    return true;
}

bool line_is_on(int fd) {
    if (line_type != line_kind::none)
        return same_open_file(fd, line_in_fd) || same_open_file(fd, line_out_fd);
    if (!line_expected) return false;
    std::string name = get_env("COMLINK");
    if (name.empty()) name = line_default_name;
    std::string_view target = name;
    if (target.starts_with(telnet_prefix)) target.remove_prefix(telnet_prefix.size());
    if (target.starts_with(listen_prefix)) return false;
    if (target == "stdio")
        return same_open_file(fd, STDIN_FILENO) || same_open_file(fd, STDOUT_FILENO);
    if (target.starts_with(descriptor_prefix)) {
        std::optional<int> line_fd = parse_number<int>(target.substr(descriptor_prefix.size()));
        return line_fd && same_open_file(fd, *line_fd);
    }
    return open_on_path(fd, std::string(target));
}

void line_close() {
    if (line_type == line_kind::none) return;
    flush_waiting(line_final_flush_ms);
    give_back_descriptors();
    if (owns_descriptors && line_in_fd >= 0) ::close(line_in_fd);
    if (line_listen_fd >= 0) ::close(line_listen_fd);
    telnet_stop();
    owns_descriptors = device_clocal = device_crtscts = false;
    line_type = line_kind::none;
    line_telnet = line_connected = line_is_socket = false;
    line_in_fd = line_out_fd = line_listen_fd = -1;
    line_dtr = line_rts = true;
    line_modem = {};
    line_modem_read_ms = -1;
    line_hang_up();
    out_queue = kernel_queue::own_size;
    line_input_start = line_input_end = 0;
    line_after_cr = false;
}

std::string line_listen_address() {
    if (line_listen_fd < 0) return {};
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(line_listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
    char host[NI_MAXHOST] = {}, port[NI_MAXSERV] = {};
    ::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV);
    return std::string(host) + ":" + port;
}

void line_accept_caller(int sysop_fd, bool (*sysop_gave_up)()) {
    if (line_listen_fd < 0 || line_connected) return;
    while (!end_signalled() && !sysop_gave_up()) {
        // The sysop's terminal too, so that giving up is seen at once.
        pollfd p[2] = {{line_listen_fd, POLLIN, 0}, {sysop_fd, POLLIN, 0}};
        if (::poll(p, 2, 1000) <= 0 || !(p[0].revents & POLLIN)) continue;
        int fd = ::accept4(line_listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) continue;
        ::close(line_listen_fd);
        line_listen_fd = -1;
        owns_descriptors = true;
        open_descriptors(fd, fd);
        line_is_socket = true;
        line_connected = true;
        line_progress_ms = monotonic_ms();
        start_telnet(true);
        return;
    }
}

bool line_make_room() {
    if (!kernel_full) line_flush_hearing_caller();
    return line_batch_room() > 0;
}

void line_flush_hearing_caller() {
    if (line_connected && !line_held && display_pending() && !caller_heard) {
        // Encoded first, so that the caller is heard just before the write and not a
        // batch's encoding earlier: what a stop then drops is dropped encoded or not.
        encode_batch();
        const std::size_t had = line_input_end - line_input_start;
        line_poll_input();
        if (line_input_end - line_input_start > had) {
            caller_heard = true;
            write_replies();
            return;
        }
    }
    caller_heard = false;
    line_flush();
}

void line_flush() {
    check_end_signal();
    if (!line_connected) {
        line_hang_up();
        return;
    }
    write_replies();
    if (line_connected && !line_held) {
        encode_batch();
        write_wire();
    }
    if (!line_connected) return;
    kernel_full = !line_held && line_wire_sent < line_wire.size();
    if (!output_pending())
        line_progress_ms = monotonic_ms();
    else if (monotonic_ms() - line_progress_ms > line_stall_ms)
        line_hang_up();  // the caller stopped reading long ago
}

void line_hold(bool on) {
    if (line_held && !on) line_progress_ms = monotonic_ms();  // held is not stalled
    line_held = on;
}

void line_drop_output() {
    line_batch_count = 0;
    // A terminal's own queue goes too; what it held may end anywhere, so nothing is kept
    // to complete it. Telnet's answers may stand in it, and they are kept.
    if (line_connected && !telnet_active && ::isatty(line_out_fd)) {
        ::tcflush(line_out_fd, TCOFLUSH);
        line_wire.resize(line_wire_sent);
    } else {
        line_wire.resize(wire_boundary(line_wire_sent, true));
    }
    if (line_wire_sent == line_wire.size()) {
        line_wire.clear();
        line_wire_sent = 0;
    }
}

std::uint8_t line_take() {
    std::uint8_t b = line_input[line_input_start++];
    if (line_input_start == line_input_end) line_input_start = line_input_end = 0;
    return b;
}

void line_poll_input() {
    check_end_signal();
    if (!line_connected || !input_room()) return;
    if (line_input.size() - line_input_end < line_read_size && line_input_start > 0) {
        std::memmove(line_input.data(), line_input.data() + line_input_start,
                     line_input_end - line_input_start);
        line_input_end -= line_input_start;
        line_input_start = 0;
    }
    char raw[line_read_size];
    ssize_t n = ::read(line_in_fd, raw, sizeof raw);
    if (n > 0) {
        if (telnet_active)
            telnet_decode(raw, static_cast<std::size_t>(n));
        else
            append_input(raw, static_cast<std::size_t>(n));
    } else if (n == 0 || fatal_errno(errno)) {
        line_hang_up();  // end of file, or the terminal or connection went away
    }
}

modem_lines line_read_modem_status() {
    check_end_signal();
    // A line that is gone has no carrier and holds nothing back.
    if (!line_connected) return {false, true, false};
    if (line_type != line_kind::device) return {true, true, true};
    std::int64_t now = monotonic_ms();
    if (line_modem_read_ms < 0 || now - line_modem_read_ms >= modem_poll_ms) {
        line_modem_read_ms = now;
        int bits = 0;
        // A device without modem lines (a pty standing in) counts as connected and ready.
        if (::ioctl(line_in_fd, TIOCMGET, &bits) != 0)
            line_modem = {true, true, true};
        else
            line_modem = {device_clocal || (bits & TIOCM_CAR) != 0,
                          !device_crtscts || (bits & TIOCM_CTS) != 0, true};
    }
    return line_modem;
}

void line_set_control(bool dtr, bool rts) {
    bool was_dtr = line_dtr, was_rts = line_rts;
    line_dtr = dtr;
    line_rts = rts;
    if (!line_connected) return;
    if (line_type == line_kind::device) {
        auto set = [](bool on, int bit) { ::ioctl(line_in_fd, on ? TIOCMBIS : TIOCMBIC, &bit); };
        if (dtr != was_dtr) set(dtr, TIOCM_DTR);
        if (rts != was_rts) set(rts, TIOCM_RTS);
        line_modem_read_ms = -1;
    } else if (was_dtr && !dtr) {
        disconnect();
    }
}

void line_hang_up() {
    line_connected = false;
    line_held = false;
    kernel_full = caller_heard = false;
    line_batch_count = 0;
    line_wire.clear();
    line_wire_sent = 0;
    line_replies.clear();
    line_replies_sent = 0;
}

void line_watch_input(int& fd, short& events) {
    if (!line_connected || !input_room()) return;
    fd = line_in_fd;
    events = POLLIN;
}

void line_watch_output(int& fd, short& events) {
    if (!line_connected || !output_pending()) return;
    fd = line_out_fd;
    events = POLLOUT;
}

std::int64_t line_due_in_ms() {
    if (!line_connected) return -1;
    if (line_type == line_kind::device) return modem_watch_ms;
    if (!output_pending()) return -1;
    return std::max<std::int64_t>(0, line_progress_ms + line_stall_ms + 1 - monotonic_ms());
}

void line_input_ready(short) { line_poll_input(); }

void line_output_ready(short revents) {
    if (revents & POLLNVAL)
        line_hang_up();
    else
        line_flush();
}

}  // namespace platform
