// Stand-in for the local screen while it is being built: standard output goes plainly to
// the console.
#include "term/local_screen.h"

#include "platform/console.h"

namespace term {

void screen_init() {}
void standard_output(std::string_view text) { ansi_flush(text); }
void standard_output_line(std::string_view text) {
    standard_output(text);
    standard_output("\r\n");
}
void ansi_flush(std::string_view s) { platform::console_write(s); }
std::uint8_t read_local_key() { return 0; }
bool local_key_pressed() { return false; }
void set_window(int, int, int, int) {}
void full_window() {}
void window_rows(int) {}
void goto_xy(int, int) {}
void move_cursor(int, int) { cursor_moved = true; }
std::uint8_t where_x() { return 1; }
std::uint8_t where_y() { return 1; }
void bios_cursor(int, int) {}
void hide_cursor() {}
void clear_screen() {}
void clear_eol() {}
std::uint8_t text_attr() { return 0x07; }
void set_text_attr(std::uint8_t) {}
void color_normal() {}
void color_reverse() {}
void color_reverse_blink() {}
void save_attr() { saved_attr = text_attr(); }
void restore_attr() { set_text_attr(static_cast<std::uint8_t>(saved_attr)); }

}  // namespace term
