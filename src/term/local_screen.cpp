/*
 * Puts the sysop's screen and keyboard on top of the platform's console, PC screen and key queue.
 * screen_init sets up the text_rows that the window and cursor calls measure from. The
 * cursor_moved flag and saved_attr are shared with the page pause and the colour codes.
 */
#include "term/local_screen.h"

#include <algorithm>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/os/end_signals.h"
#include "platform/os/process.h"
#include "platform/os/waits.h"
#include "platform/pc/pc_screen.h"
#include "support/standard_output.h"

namespace term {

void screen_init() {
    direct_video = platform::get_env("PCB").find("/BIO") == std::string::npos &&
                   platform::get_env("OVCRT").empty();
    platform::console_open();
    // The terminal's height stands for the EGA/VGA row count; written through the BIOS, or
    // without a terminal, the screen keeps 25 rows.
    int rows = platform::min_screen_rows;
    if (direct_video && platform::console_rows_seen > 0)
        rows = std::clamp(platform::console_rows_seen, platform::min_screen_rows,
                          platform::max_screen_rows);
    platform::init_pc_screen(rows);
    platform::init_keyboard();
    // Must precede full_window, which adds the 2 back: 25 rows give text_rows 23 and a window down
    // to row 25.
    text_rows = static_cast<std::uint8_t>(rows - 2);
    cursor_moved = false;
    saved_attr = 0;
    init_ansi_screen();
    full_window();
    support::standard_output_driver = ansi_flush;
}

std::uint8_t read_local_key() {
    while (!local_key_pressed()) {
        // This 0 looks like an extended key's prefix; a caller then reading the scan code gets 0
        // again without blocking.
        if (!platform::console_attached() || platform::end_signalled()) return 0;
        platform::wait_for_input(platform::next_second_boundary());
    }
    return platform::keyboard_take();
}

bool local_key_pressed() {
    // Polls only when no byte is queued, so the scan code after a 0 is taken first.
    if (!platform::keyboard_has_byte()) platform::keyboard_poll();
    return platform::keyboard_has_byte();
}

void set_window(int x1, int y1, int x2, int y2) { platform::screen_set_window(x1, y1, x2, y2); }

void full_window() { set_window(1, 1, platform::screen_columns, text_rows + 2); }

void window_rows(int n) { set_window(1, 1, platform::screen_columns, n); }

void goto_xy(int x, int y) { platform::screen_goto(std::max(x, 1), std::max(y, 1)); }

void move_cursor(int x, int y) {
    goto_xy(x, y);
    // Tells more_check to recount the page from the cursor's row; plain goto_xy leaves the count
    // alone.
    cursor_moved = true;
}

void bios_cursor(int x, int y) { platform::screen_place_cursor(x, y); }

// One row past the screen's last: row 26 when text_rows is 23.
void hide_cursor() { bios_cursor(1, text_rows + 3); }

void clear_screen() { platform::screen_clear_window(); }

void clear_eol() { platform::screen_clear_eol(); }

void color_normal() { set_text_attr(0x0F); }
void color_reverse() { set_text_attr(0x70); }
void color_reverse_blink() { set_text_attr(0xF0); }

// There is one slot, so a second save overwrites the first.
void save_attr() { saved_attr = text_attr(); }
void restore_attr() { set_text_attr(static_cast<std::uint8_t>(saved_attr)); }

}  // namespace term
