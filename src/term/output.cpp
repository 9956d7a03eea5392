#include "term/output.h"

#include <algorithm>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "comm/carrier.h"
#include "comm/uart_driver.h"
#include "platform/console/keyboard.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_files.h"
#include "platform/line/telnet_codec.h"
#include "platform/os/clock.h"
#include "platform/pc/printer.h"
#include "support/capture.h"
#include "support/kept_writes.h"
#include "support/notices.h"
#include "support/runtime_error.h"
#include "support/standard_output.h"
#include "support/strings.h"
#include "support/text_file.h"
#include "term/hooks.h"
#include "term/key_input.h"
#include "term/local_screen.h"

namespace term {

namespace {

// Indexed by the low nibble of a PC attribute: bit 0 blue, 1 green, 2 red, 3 bright.
constexpr std::array<std::string_view, 16> foreground_table = {
    ";30",   ";34",   ";32",   ";36",   ";31",   ";35",   ";33",   "",
    ";1;30", ";1;34", ";1;32", ";1;36", ";1;31", ";1;35", ";1;33", ";1"};
// Indexed by the high nibble: bits 0-2 colour, bit 3 blink.
constexpr std::array<std::string_view, 16> background_table = {
    "",   ";44",   ";42",   ";46",   ";41",   ";45",   ";43",   ";47",
    ";5", ";5;44", ";5;42", ";5;46", ";5;41", ";5;45", ";5;43", ";5;47"};

// A hexadecimal digit as the colour codes read it: 0-9 and A-F give 0-15; anything else
// gives a value outside that range.
int x_digit(char c) {
    int v = static_cast<unsigned char>(c) - 48;
    if (v > 9) v -= 7;
    return v;
}

// Terminals that leave the cursor where it was on a clear (xterm, most telnet clients)
// show the next screen from the top, as a BBS terminal does, only when told so.
void send_to_caller(std::string_view text) {
    constexpr std::string_view clear = "\x1b[2J", home = "\x1b[H";
    // Looked for by its last byte, which text and art hold far less often than ESC.
    std::size_t sent = 0;
    for (std::size_t at = clear.size() - 1;
         (at = text.find(clear.back(), at)) != std::string_view::npos; ++at) {
        const std::size_t after = at + 1;
        if (text.substr(after - clear.size(), clear.size()) != clear) continue;
        comm::com_send(text.substr(sent, after - sent));
        comm::com_send(home);
        sent = after;
    }
    if (sent < text.size()) comm::com_send(text.substr(sent));
}

// The characters a line shows: its text without control sequences and controls.
int shown_length(std::string_view line) {
    int n = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (b == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
            i += 2;
            while (i < line.size() && !(line[i] >= 0x40 && line[i] < 0x7F)) ++i;
        } else if (b == 0x1B) {
            ++i;
        } else if (b >= 0x20) {
            ++n;
        }
    }
    return n;
}

// The rows above the cursor that the current line takes on the caller's terminal, which
// may be narrower than the screen: each of the screen's rows of the line (the line editor
// starts a new one before column 80) wraps there again.
int callers_rows_above(int rows_above) {
    constexpr int screen_row = 79;  // what the line editor puts on a row
    const int width = platform::caller_window.columns;
    if (width <= 0 || width > screen_row) return rows_above;
    int left = shown_length(current_line), rows = 0;
    for (int r = 0; r <= rows_above; ++r) {
        const int on_row = r < rows_above ? std::min(left, screen_row) : left;
        rows += std::max(1, (on_row + width - 1) / width);
        left -= on_row;
    }
    return rows - 1;
}

void poll_local_keyboard() {
    // Nothing paces a local visit's output, so there the terminal is looked at once a
    // millisecond at most; a key already read is taken at once.
    if (caller::local_mode && !platform::keyboard_has_byte()) {
        const std::int64_t now = platform::host_monotonic_ms();
        if (now == keyboard_polled_ms) return;
        keyboard_polled_ms = now;
    }
    if (!local_key_pressed()) return;
    std::uint8_t key = read_local_key();
    if (key == 0)
        act_on_sysop_key(read_local_key());
    else if (key == ctrl_k)
        abort_output();
    else if (key != lost_key)
        local_keys += static_cast<char>(key);
}

}  // namespace

void init_output() {
    // The layers below reach the caller through these.
    support::notice_output = {new_line, show_macro_line,
                              [](std::string_view text) { show_and_log(text, true); }};
    comm::ctrl_k_hook = abort_output;
    line_count = 0;
    local_keys.clear();
    current_line.clear();
    current_color.clear();
    printer_echo = false;
    keyboard_polled_ms = -1;
}

void output_text(std::string_view text) { output_text_wire(text, text); }

void output_text_wire(std::string_view text, std::string_view wire) {
    text = text.substr(0, 255);
    if (line_count > line_count_aborted_last) {
        line_count = line_count_aborted;
        show_macro_line("^K");
    }
    poll_local_keyboard();
    if (text.empty()) return;
    if (!caller::local_mode && !wire.empty()) send_to_caller(wire);
    if (support::capture_open) support::check_io(support::write_text(support::capture_file, text));
    if (printer_echo) print_text(text);
    // The caller hears a bell that begins a text; with the alarm off the screen does not.
    if (text[0] == '\a' && caller::pcbsys.caller_alarm_flag[0] == ' ') text.remove_prefix(1);
    if (text.empty()) return;
    if (text[0] == '\r')
        current_line.clear();
    else
        current_line += text;
    if (caller::flag_on(caller::pcbsys.display_flag)) support::standard_output(text);
}

void output_char(char c) { output_text(std::string_view(&c, 1)); }

void new_line() {
    comm::com_throttle();
    comm::carrier_check();
    // One text, one trip down the output path; the line then holds what follows its CR.
    output_text("\r\n");
    current_line = "\n";
    // Where nothing pauses the count would run on into the stopped range and end the
    // display: it starts again below it. The stopped and aborted ranges stay as they are.
    if (line_count == line_count_stopped - 1)
        line_count = 1;
    else if (line_count < line_count_stopped - 1)
        ++line_count;
}

void show_text(std::string_view text) { output_text(text); }

void show_text_line(std::string_view text) {
    show_text(text);
    new_line();
}

void show_macro_text(std::string_view text) { output_text(with_macros(text)); }

void show_macro_line(std::string_view text) {
    show_macro_text(text);
    new_line();
}

void beep() { output_char('\a'); }

void output_spaces(int n) {
    if (n <= 0) return;
    output_text(std::string(static_cast<std::size_t>(std::min(n, 255)), ' '));
}

void erase_prompt_line(int extra, int rows_above) {
    if (printer_echo) print_text("\n");
    int n = static_cast<int>(current_line.size());
    if (caller::graphics_on) {
        auto erase = [](int rows) {
            std::string e = "\r\x1b[K";
            for (int i = 0; i < rows; ++i) e += "\x1b[A\x1b[K";
            return e;
        };
        output_text_wire(erase(rows_above), erase(callers_rows_above(rows_above)));
    } else {
        output_char('\r');
        output_spaces(std::min(extra + n, 255));
        output_char('\r');
    }
    output_default_color();
}

void abort_output() {
    comm::com_empty_rings();
    line_count = line_count_ctrl_k;
    local_keys.clear();
    caller::input_line.clear();
}

void cancel_display() {
    local_keys.clear();
    line_count = line_count_aborted;
}

void ansi_position(int col, int row) {
    output_text("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f");
}

void ansi_clear_screen() { output_text("\x1b[2J"); }

void ansi_clear_eol() { output_text("\x1b[K"); }

std::string color_sequence(std::string_view params) {
    if (caller::graphics_on)
        current_color = "\x1b[" + std::string(params.substr(0, 30)) + "m";
    else
        current_color.clear();
    return current_color.str();
}

std::string color_code(int n) {
    std::string s = color_sequence(caller::color_number_table[static_cast<std::size_t>(n)]);
    if (s.size() > 20) s.resize(20);
    return s;
}

std::string color_red() { return color_code(1); }
std::string color_green() { return color_code(2); }
std::string color_yellow() { return color_code(3); }
std::string color_blue() { return color_code(4); }
std::string color_magenta() { return color_code(5); }
std::string color_cyan() { return color_code(6); }
std::string color_white() { return color_code(7); }
std::string color_gray() { return color_code(8); }

void output_default_color() { output_text(color_code(0)); }

std::string x_code_sequence(std::string_view code) {
    if (code.size() < 4) return {};
    int b = x_digit(code[2]);
    int f = x_digit(code[3]);
    if (b == 0 && f == 0) {
        save_attr();
        return {};
    }
    if (b == 15 && f == 15) {
        f = saved_attr % 16;
        b = saved_attr / 16;
    }
    if (b < 0 || b > 15 || f < 0 || f > 15) return {};
    return color_sequence("0" + std::string(foreground_table[static_cast<std::size_t>(f)]) +
                          std::string(background_table[static_cast<std::size_t>(b)]));
}

void print_text(std::string_view text) {
    text = text.substr(0, 128);
    if (caller::printer_port == 0) return;
    for (char c : text) {
        if (platform::printer_output(caller::printer_port - 1, c) & platform::printer_timed_out) {
            caller::pcbsys.printer_flag = {' ', '0'};
            printer_echo = false;
            return;
        }
    }
}

void log_line(std::string_view text) { log_text(with_macros(text)); }

void log_text(std::string_view line) {
    if (caller::flag_on(caller::pcbsys.printer_flag)) print_text(std::string(line) + "\r\n");
    std::string_view log = support::saved_or_empty(caller::caller_log);
    if (log.empty()) return;
    const std::string padded = support::pad_to(line, 62);
    // A board that went away takes no line: one made afresh would land on whatever lies
    // under the board's directory now.
    if (support::board_file_gone(log)) {
        support::keep_log_line(log, padded, support::kept_reason::board_gone);
        return;
    }
    support::text_file f;
    support::assign_text(f, log);
    platform::last_host_error = 0;  // a reason left by an earlier failure is not this one's
    int opened = support::append_text(f);
    // A line is never written without its lock; one whose lock never came, or whose board
    // is gone, is kept for the node's next start. A log that cannot be opened otherwise is
    // passed over.
    if (opened == platform::dos_access_denied || opened == platform::dos_sharing_buffer_exceeded)
        support::keep_log_line(log, padded, support::kept_reason::lock_not_had);
    else if (opened != 0 && support::write_back_lost(log))
        support::keep_log_line(log, padded, support::kept_reason::board_gone);
    if (opened != 0) return;
    support::write_line(f, padded);
    support::check_io(support::close_text(f));
}

void show_and_log(std::string_view text, bool show) {
    text = text.substr(0, 128);
    if (show) show_macro_line("$WHITE$" + std::string(text));
    log_line("      " + std::string(text));
}

void show_and_log_as_is(std::string_view text, bool show) {
    text = text.substr(0, 128);
    if (show) {
        show_macro_text("$WHITE$");
        show_text_line(text);
    }
    log_text("      " + std::string(text));
}

}  // namespace term
