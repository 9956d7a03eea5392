// Placeholders for the output path and the local screen, until those land: output goes
// plainly to the console, without macro expansion, ANSI interpretation or a caller copy.

#include "caller/caller_state.h"
#include "platform/console.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace term {

void screen_init() {}

void standard_output(std::string_view text) { platform::console_write(text); }

void standard_output_line(std::string_view text) {
    standard_output(text);
    standard_output("\r\n");
}

void color_normal() {}

bool local_key_pressed() { return false; }

void output_text(std::string_view text) {
    if (!text.empty() && caller::flag_on(caller::pcbsys.display_flag)) standard_output(text);
}

void new_line() {
    output_text("\r");
    output_text("\n");
    ++line_count;
}

void show_text(std::string_view text) { output_text(text); }

void show_text_line(std::string_view text) {
    show_text(text);
    new_line();
}

void show_macro_text(std::string_view text) { output_text(text); }

void show_macro_line(std::string_view text) {
    show_macro_text(text);
    new_line();
}

void ansi_position(int col, int row) {
    output_text("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "f");
}

void ansi_clear_screen() { output_text("\x1b[2J"); }

void output_default_color() {
    if (caller::graphics_on) output_text("\x1b[0m");
}

}  // namespace term
