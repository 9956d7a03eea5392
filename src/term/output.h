// The one output path: every character for the caller and the local screen passes here.
#pragma once

#include <cstdint>
#include <string_view>

namespace term {

// Lines written since the last pause, with its sentinel ranges: below 1 non-stop, from
// 1000 the caller stopped the display, from 2000 it was aborted.
inline std::int16_t line_count = 0;

void output_text(std::string_view text);
// Carriage return and line feed, counting a line.
void new_line();
void show_text(std::string_view text);
void show_text_line(std::string_view text);
// The text with its macros expanded.
void show_macro_text(std::string_view text);
void show_macro_line(std::string_view text);
// ESC [ row ; col f, sent whether or not the caller has graphics.
void ansi_position(int col, int row);
void ansi_clear_screen();
void output_default_color();

}  // namespace term
