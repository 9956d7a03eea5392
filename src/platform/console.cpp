#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/crash_signals.h"
#include "platform/process.h"
#include "platform/waits.h"

namespace platform {

namespace {

// The terminal's mode before raw mode, for every way out, the signal handlers included.
termios original_mode{};
bool mode_known = false;  // original_mode holds the terminal's mode
volatile std::sig_atomic_t raw_mode_on = 0;
// The flush and exit hooks belong to the process, not to one opening of the console.
bool hooks_registered = false;
// The program's process group had the terminal when it was lent to another program.
bool foreground_when_lent = false;

constexpr char restore_text[] = "\x1b[0m\x1b[?25h";

// PC colour bits (blue 1, green 2, red 4) to the ANSI colour number.
constexpr std::array<int, 8> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7};

// Async-signal-safe: write() and tcsetattr() only.
void restore_mode() {
    if (!raw_mode_on) return;
    [[maybe_unused]] ssize_t n = ::write(console_fd, restore_text, sizeof restore_text - 1);
    ::tcsetattr(console_fd, TCSADRAIN, &original_mode);
    raw_mode_on = 0;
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
    if (::tcsetattr(console_fd, TCSADRAIN, &raw) != 0) raw_mode_on = 0;
}

void set_raw_mode() {
    mode_known = ::tcgetattr(console_fd, &original_mode) == 0;
    if (!mode_known) return;  // not a terminal: no mode
    add_crash_restore(restore_mode);
    apply_raw_mode();
}

// A terminal that takes nothing more is gone: stop rendering to it.
void write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(console_fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{console_fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        } else {
            console_release();
            return;
        }
    }
}

void close_console() {
    restore_mode();
    if (console_fd >= 0) ::close(console_fd);
    console_fd = -1;
    console_state = console_mode::none;
}

void reset_model() {
    shown_unknown = true;
    shown_attr = -1;
    shown_col = shown_row = 0;
    shown_cursor_visible = true;
    last_frame_ms = 0;
}

void append_number(std::string& out, int n) {
    if (n >= 10) append_number(out, n / 10);
    out += static_cast<char>('0' + n % 10);
}

void append_position(std::string& out, int col, int row) {
    out += "\x1b[";
    append_number(out, row);
    out += ';';
    append_number(out, col);
    out += 'H';
}

// Bright foregrounds as 90-97 so that no terminal shows them as bold instead.
void append_colours(std::string& out, std::uint8_t attr) {
    int fg = ansi_of_pc[attr & 7];
    int bg = ansi_of_pc[(attr >> 4) & 7];
    out += "\x1b[0;";
    append_number(out, (attr & 0x08 ? 90 : 30) + fg);
    out += ';';
    append_number(out, 40 + bg);
    if (attr & 0x80) out += ";5";
    out += 'm';
}

void register_hooks() {
    if (hooks_registered) return;
    hooks_registered = true;
    add_flush_hook(console_flush);
    add_exit_hook(console_end);
}

}  // namespace

void console_open() {
    close_console();
    reset_model();
    register_hooks();
    std::string name = get_env("LOCALCON");
    if (name == "none") return;
    if (name.empty()) name = "/dev/tty";
    int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    console_fd = fd;
    console_state = console_mode::pending;
    console_rows_seen = console_cols_seen = 0;
    winsize ws{};
    if (::isatty(fd) && ::ioctl(fd, TIOCGWINSZ, &ws) == 0) {
        console_rows_seen = ws.ws_row;
        console_cols_seen = ws.ws_col;
    }
}

bool console_attached() { return console_state == console_mode::attached; }

void console_attach() {
    if (console_state != console_mode::pending) return;
    set_raw_mode();
    console_state = console_mode::attached;
    reset_model();
    console_flush();
}

void console_release() { close_console(); }

void console_lend() {
    if (!console_attached()) return;
    console_flush();
    foreground_when_lent = ::tcgetpgrp(console_fd) == ::getpgrp();
    restore_mode();
}

void console_take_back() {
    if (!console_attached()) return;
    // A shell with job control may leave the terminal to a process group of its own.
    if (foreground_when_lent && ::tcgetpgrp(console_fd) != ::getpgrp()) {
        sigset_t ttou, old;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        ::sigprocmask(SIG_BLOCK, &ttou, &old);
        ::tcsetpgrp(console_fd, ::getpgrp());
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
    }
    // The mode kept from the start, not whatever the other program left behind, is the
    // one given back at the end.
    if (mode_known) apply_raw_mode();
    reset_model();
    console_flush();
}

bool console_is_terminal(int fd) {
    struct stat ours {}, theirs {};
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

void console_update() {
    if (console_state == console_mode::attached && screen_changed &&
        monotonic_ms() - last_frame_ms >= frame_interval_ms)
        console_flush();
}

void console_flush() {
    if (console_state != console_mode::attached) return;
    std::string frame = console_frame();
    last_frame_ms = monotonic_ms();
    if (!frame.empty()) write_all(frame);
}

void console_end() {
    if (console_state == console_mode::pending) console_attach();
    console_flush();
    close_console();
}

std::string console_frame() {
    std::string out;
    if (!screen_changed && !shown_unknown) return out;
    // A terminal smaller than the screen shows what fits rather than scrolling or wrapping.
    int rows = console_rows_seen > 0 ? std::min(screen_rows, console_rows_seen) : screen_rows;
    int cols = console_cols_seen > 0 ? std::min(screen_columns, console_cols_seen) : screen_columns;
    bool all = shown_unknown;
    if (all) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        shown_attr = -1;
        shown_col = shown_row = 0;
    }
    for (int row = 1; row <= rows; ++row) {
        if (!all && !row_changed[static_cast<std::size_t>(row - 1)]) continue;
        for (int col = 1; col <= cols; ++col) {
            const screen_cell cell = screen_cell_at(col, row);
            screen_cell& shown = shown_cells[static_cast<std::size_t>((row - 1) * screen_columns + col - 1)];
            if (!all && cell == shown) continue;
            if (shown_row != row || shown_col != col) {
                if (shown_row == row && shown_col > 0 && col > shown_col) {
                    out += "\x1b[";
                    append_number(out, col - shown_col);
                    out += 'C';
                } else {
                    append_position(out, col, row);
                }
            }
            if (cell.attr != shown_attr) {
                append_colours(out, cell.attr);
                shown_attr = cell.attr;
            }
            out += cp437_utf8[cell.ch].text();
            shown = cell;
            shown_row = row;
            // Past the last column the terminal waits to wrap: its column is not known.
            shown_col = col < cols ? col + 1 : 0;
        }
    }
    row_changed.fill(false);
    if (bells_sounded > 0) out += '\a';
    bells_sounded = 0;
    int cursor_col = hardware_cursor_col(), cursor_row = hardware_cursor_row();
    bool visible = cursor_row >= 1 && cursor_row <= rows && cursor_col >= 1 && cursor_col <= cols;
    if (visible && (shown_row != cursor_row || shown_col != cursor_col)) {
        append_position(out, cursor_col, cursor_row);
        shown_col = cursor_col;
        shown_row = cursor_row;
    }
    if (visible != shown_cursor_visible || all) out += visible ? "\x1b[?25h" : "\x1b[?25l";
    shown_cursor_visible = visible;
    screen_changed = false;
    shown_unknown = false;
    return out;
}

}  // namespace platform
