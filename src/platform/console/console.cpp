#include "platform/console/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "platform/line/serial_line.h"
#include "platform/os/child_process.h"
#include "platform/os/clock.h"
#include "platform/os/crash_signals.h"
#include "platform/os/process.h"
#include "platform/os/waits.h"

namespace platform {

namespace {

// The terminal's mode before raw mode, for every way out, the signal handlers included.
termios original_mode{};
bool mode_known = false;  // original_mode holds the terminal's mode
volatile std::sig_atomic_t raw_mode_on = 0;
volatile std::sig_atomic_t size_changed = 0;  // SIGWINCH came: the size is read again
// The flush and exit hooks belong to the process, not to one opening of the console.
bool hooks_registered = false;
// The program's process group had the terminal when it was lent to another program.
bool foreground_when_lent = false;

constexpr char restore_text[] = "\x1b[0m\x1b[?25h";

// Async-signal-safe: write() and tcsetattr() only. Nothing waits for the terminal, which
// may have stopped reading.
void restore_mode() {
    if (!raw_mode_on) return;
    [[maybe_unused]] ssize_t n = ::write(console_fd, restore_text, sizeof restore_text - 1);
    ::tcsetattr(console_fd, TCSANOW, &original_mode);
    raw_mode_on = 0;
}

void on_size_change(int) {
    size_changed = 1;
    wait_signalled = 1;
}

void install_signal_handlers() {
    on_crash(restore_mode);  // a crash gives the terminal back in its mode
    // A wait in poll() returns on it, so that the repaint is not held up by the wait.
    struct sigaction winch {};
    winch.sa_handler = on_size_change;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &winch, nullptr);
    wake_on_signal(SIGWINCH);
}

// Raw mode over the mode kept in original_mode.
void apply_raw_mode() {
    termios raw = original_mode;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    // Reads never block: the keyboard reads only what a wait found.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    raw_mode_on = 1;
    if (::tcsetattr(console_fd, TCSANOW, &raw) != 0) raw_mode_on = 0;
}

void set_raw_mode() {
    mode_known = ::tcgetattr(console_fd, &original_mode) == 0;
    if (!mode_known) return;  // not a terminal: no mode
    install_signal_handlers();
    apply_raw_mode();
}

// Writes never block, so that a terminal that stops reading cannot stop the program; the
// sysop's shell gets the terminal as terminals are, blocking.
void set_blocking(bool blocking) {
    int flags = ::fcntl(console_fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(console_fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

void read_size() {
    winsize ws{};
    if (::isatty(console_fd) && ::ioctl(console_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
        ws.ws_col > 0)
        reset_view(console_view, ws.ws_row, ws.ws_col);
    else
        reset_view(console_view, console_view.rows, console_view.cols);
}

void close_console() {
    restore_mode();
    if (console_fd >= 0) ::close(console_fd);
    console_fd = -1;
    console_state = console_mode::none;
    console_output.bytes.clear();
}

// The terminal took nothing for the stall limit: what waits for it is thrown away (so
// that closing it does not wait either) and the visit goes on without it.
void drop_console() {
    ::tcflush(console_fd, TCOFLUSH);
    close_console();
    if (console_dropped_hook) console_dropped_hook();
}

// The console's part of a frame: what it has not taken yet first; while that stays, no
// new frame is made for it and it is compared whole once it catches up.
void local_frame() {
    if (!console_output.bytes.empty()) {
        send_result r = queue_send(console_output, console_fd);
        if (r == send_result::failed) return console_release();
        if (r == send_result::behind) {
            console_view.behind = true;
            if (queue_stalled_ms(console_output) >= console_stall_ms) drop_console();
            return;
        }
    }
    std::string frame = view_frame(console_view);
    if (!frame.empty() && queue_send(console_output, console_fd, frame) == send_result::failed)
        console_release();
}

// Before the terminal changes hands or the program ends: everything shown, waiting while
// the terminal takes it; one that takes nothing for the stall limit is dropped.
bool drain_console() {
    send_result r = queue_drain(console_output, console_fd, console_stall_ms);
    if (r == send_result::failed) console_release();
    if (r == send_result::behind) drop_console();
    return r == send_result::done;
}

void check_size() {
    if (!size_changed) return;
    size_changed = 0;
    if (console_state == console_mode::attached) read_size();
}

bool viewers_attached() { return other_viewers.any && other_viewers.any(); }

// While the console is behind, the wait wakes when it can take more.
void watch_output(int& fd, short& events) {
    if (console_state != console_mode::attached || console_output.bytes.empty()) return;
    fd = console_fd;
    events = POLLOUT;
}

void serve_output(short) {
    if (queue_send(console_output, console_fd) == send_result::failed) console_release();
}

// A terminal behind must be looked at when its stall limit runs out, reading or not.
std::int64_t stall_due_in_ms() {
    if (console_state != console_mode::attached || console_output.bytes.empty()) return -1;
    return std::max<std::int64_t>(0, console_stall_ms - queue_stalled_ms(console_output));
}

void register_hooks() {
    if (hooks_registered) return;
    hooks_registered = true;
    add_flush_hook(console_flush);
    add_wait_source({watch_output, serve_output});
    add_due_hook(stall_due_in_ms);
    add_exit_hook(console_end);
}

}  // namespace

void console_open() {
    close_console();
    reset_view(console_view, 0, 0);
    last_frame_ms = 0;
    size_changed = 0;
    register_hooks();
    // No console has no size: a size seen by an earlier opening is not this one's.
    console_rows_seen = console_cols_seen = 0;
    std::string name = get_env("LOCALCON");
    if (name == "none") return;
    if (name.empty()) name = "/dev/tty";
    int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    console_fd = fd;
    console_state = console_mode::pending;
    winsize ws{};
    if (::isatty(fd) && ::ioctl(fd, TIOCGWINSZ, &ws) == 0) {
        console_rows_seen = ws.ws_row;
        console_cols_seen = ws.ws_col;
    }
    reset_view(console_view, console_rows_seen, console_cols_seen);
}

bool console_attached() { return console_state == console_mode::attached; }

void console_attach() {
    if (console_state != console_mode::pending) return;
    set_raw_mode();
    set_blocking(false);
    console_state = console_mode::attached;
    read_size();
    console_flush();
}

void console_release() { close_console(); }

void console_lend() {
    if (!console_attached()) return;
    console_flush();
    if (!drain_console()) return;
    foreground_when_lent = in_foreground(console_fd);
    set_blocking(true);
    restore_mode();
}

void console_take_back() {
    if (!console_attached()) return;
    // A shell with job control may leave the terminal to a process group of its own.
    if (foreground_when_lent && !in_foreground(console_fd))
        give_foreground(console_fd, ::getpgrp());
    // The mode kept from the start, not whatever the other program left behind, is the
    // one given back at the end.
    if (mode_known) apply_raw_mode();
    set_blocking(false);
    read_size();  // it may have changed meanwhile, and was drawn over anyway
    console_flush();
}

bool console_is_terminal(int fd) {
    struct stat ours {
    }, theirs{};
    if (console_fd < 0 || ::fstat(console_fd, &ours) != 0 || ::fstat(fd, &theirs) != 0)
        return false;
    if (S_ISCHR(ours.st_mode) && S_ISCHR(theirs.st_mode)) {
        if (ours.st_rdev == theirs.st_rdev) return true;
        // Opened as /dev/tty, the console is the controlling terminal whatever its own
        // device: fd is that terminal when it answers for our session's process group.
        bool controlling = major(ours.st_rdev) == 5 && minor(ours.st_rdev) == 0;
        return controlling && ::isatty(fd) && ::tcgetpgrp(fd) >= 0;
    }
    return ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino;
}

bool line_on_console() {
    return line_in_fd >= 0 && (console_is_terminal(line_in_fd) || console_is_terminal(line_out_fd));
}

void console_update() {
    // The clock last: nothing is read for a screen that nobody watches.
    if ((screen_changed || size_changed) &&
        (console_state == console_mode::attached || viewers_attached()) &&
        monotonic_ms() - last_frame_ms >= frame_interval_ms)
        console_flush();
}

void console_flush() {
    check_size();
    const bool local = console_state == console_mode::attached;
    const bool others = viewers_attached();
    if (!local && !others) return;
    if (local) local_frame();
    if (others) other_viewers.frame();
    last_frame_ms = monotonic_ms();
    frames_done();
}

void console_repaint() {
    console_view.unknown = true;
    if (other_viewers.repaint) other_viewers.repaint();
}

void console_end() {
    if (console_state == console_mode::pending) console_attach();
    if (console_state != console_mode::attached) return;
    check_size();
    // Attached terminals may have taken the last frame already: the whole screen is
    // compared, not only the rows marked since.
    console_view.behind = true;
    if (drain_console()) {
        std::string last = view_frame(console_view) + view_leave(console_view);
        if (queue_send(console_output, console_fd, last) != send_result::failed) drain_console();
    }
    close_console();
}

std::string console_frame() {
    std::string frame = view_frame(console_view);
    frames_done();
    return frame;
}

}  // namespace platform
