// The one output path: every character for the caller and the local screen passes here,
// with the ANSI builders, the colour tables, page counting and the caller-log writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/pstr.h"

namespace term {

// Lines written since the last pause, with its sentinel ranges: below 1 non-stop; 1 to
// 999 a count; 1000 to 1999 the caller stopped the display; 2000 to 8000 the display was
// aborted; above 8000 a Ctrl-K arrived and "^K" is still to be shown. Display loops stop
// from line_count_stopped on; the key wait answers Ctrl-K from line_count_aborted on.
inline std::int16_t line_count = 0;
constexpr std::int16_t line_count_non_stop = -30000;  // "NS", $NONSTOP$: never a full page
constexpr std::int16_t line_count_stopped = 1000;     // "N" at "More:"
constexpr std::int16_t line_count_aborted = 2000;     // "^K" shown
constexpr std::int16_t line_count_aborted_last = 8000;
constexpr std::int16_t line_count_ctrl_k = 9000;  // a Ctrl-K arrived, "^K" not yet shown
inline support::pstr<255> local_keys;             // sysop keys typed while output ran, oldest first
inline support::pstr<255> current_line;           // written since the last text that began with CR
inline support::pstr<30> current_color;           // the last colour sequence built
inline bool printer_echo = false;                 // every output text also goes to the printer
inline std::int64_t keyboard_polled_ms =
    -1;  // when a local visit's output last looked at the keyboard

// The output variables at their initial values.
void init_output();

void output_text(std::string_view text);
// output_text with the caller's line getting `wire` in place of text: the same thing in
// the form the caller's terminal shows it, or nothing.
void output_text_wire(std::string_view text, std::string_view wire);
void output_char(char c);
// Waits for the line, checks the carrier, sends CR LF and counts a line (below the stopped
// range: after 999 the count is 1 again).
void new_line();
void show_text(std::string_view text);
void show_text_line(std::string_view text);
// The text with its macros expanded.
void show_macro_text(std::string_view text);
void show_macro_line(std::string_view text);
void beep();
void output_spaces(int n);
// Blanks the current line and `extra` more columns, then the default colour; with ANSI
// also the rows above it that a wrapped answer took, the cursor left where the prompt
// began; on a caller's terminal narrower than the screen, the rows it took there.
void erase_prompt_line(int extra, int rows_above = 0);
// Ctrl-K: queued output and typed-ahead input thrown away, "^K" shown next.
void abort_output();
// A sysop action, chat or warning interrupts what is shown.
void cancel_display();

// Sent whether or not the caller has graphics.
void ansi_position(int col, int row);
void ansi_clear_screen();
void ansi_clear_eol();

// ESC [ params m when the caller has graphics, else empty; kept in current_color.
std::string color_sequence(std::string_view params);
// Entry n (0 to 8) of the colour table.
std::string color_code(int n);
std::string color_red();
std::string color_green();
std::string color_yellow();
std::string color_blue();
std::string color_magenta();
std::string color_cyan();
std::string color_white();
std::string color_gray();
void output_default_color();
// "@X" and two hexadecimal digits (background, foreground) as a colour sequence; 00 saves
// the local attribute and gives nothing, FF gives the saved attribute back.
std::string x_code_sequence(std::string_view code);

// To the printer named by printer_port; a time-out switches printing off.
void print_text(std::string_view text);
// One 62-character line (macros expanded) into the host's caller log.
void log_line(std::string_view text);
// The same with the line as it stands: what the caller typed goes to the log as typed.
void log_text(std::string_view line);
// Shown in white on its own line when `show`, always logged indented by six blanks.
void show_and_log(std::string_view text, bool show);
// The same with text whose macros are expanded already: the values in it stand as they are.
void show_and_log_as_is(std::string_view text, bool show);

}  // namespace term
