// The sysop's local screen and keyboard.
#pragma once

#include <cstdint>
#include <string_view>

namespace term {

// First module to start: the console and its row count.
void screen_init();
// The program's standard output.
void standard_output(std::string_view text);
// The same, followed by a line end.
void standard_output_line(std::string_view text);
// Local text bright white on black.
void color_normal();
// A byte is waiting on the local keyboard.
bool local_key_pressed();

}  // namespace term
