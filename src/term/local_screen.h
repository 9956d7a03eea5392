// The sysop's local screen and keyboard: an 80-column PC text screen of text_rows + 2
// rows with a window, a cursor and an attribute, onto which the program's standard
// output is written as ANSI text.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/pc/pc_screen.h"
#include "term/ansi_screen.h"

namespace term {

inline bool direct_video = true;      // off when PCB holds "/BIO" or OVCRT is set
inline std::uint8_t text_rows = 23;   // rows for the caller's text: screen rows - 2
inline bool cursor_moved = false;     // the ANSI interpreter moved the cursor by a command
inline std::uint16_t saved_attr = 0;  // attribute saved by save_attr

// First module to start: the console, its row count, the window, the ANSI state, and
// support's standard output bound to ansi_flush.
void screen_init();

// The local keyboard: one byte, an extended key as 0 followed by its scan code. Without
// an attached console no key ever arrives, and read_local_key returns 0 at once.
std::uint8_t read_local_key();
bool local_key_pressed();

void set_window(int x1, int y1, int x2, int y2);
void full_window();
void window_rows(int n);
// Values below 1 become 1; a position outside the window is ignored.
void goto_xy(int x, int y);
void move_cursor(int x, int y);
inline std::uint8_t where_x() { return static_cast<std::uint8_t>(platform::cursor_x); }
inline std::uint8_t where_y() { return static_cast<std::uint8_t>(platform::cursor_y); }
// The hardware cursor at screen column x, row y, past the window.
void bios_cursor(int x, int y);
void hide_cursor();
void clear_screen();
void clear_eol();
inline std::uint8_t text_attr() { return platform::screen_attr; }
inline void set_text_attr(std::uint8_t attr) { platform::screen_attr = attr; }
void color_normal();
void color_reverse();
void color_reverse_blink();
void save_attr();
void restore_attr();

}  // namespace term
