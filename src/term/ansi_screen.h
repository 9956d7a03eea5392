// The ANSI interpreter of the local screen: the byte-by-byte state of an escape sequence
// (ansi_flush), the command it ends in (ansi_command), and the colour rules
// (ansi_attributes). The screen's window and cursor rules stay with the screen.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace term {

constexpr int ansi_max_params = 10;
// ANSI colour number to PC colour.
inline constexpr std::array<std::uint8_t, 8> ansi_color_map = {0, 4, 2, 6, 1, 5, 3, 7};

// Text and whole sequences are taken in runs; off, byte by byte (kept to compare with).
inline bool screen_in_runs = true;
inline bool in_sequence = false;     // an escape sequence is being read, perhaps over writes
inline bool ansi_skip_next = false;  // the byte after ESC (normally '[') is still to come
inline std::array<std::uint8_t, ansi_max_params + 1> ansi_params{};  // p[1..10]; p[0] unused
inline int ansi_param_count = 0;                                     // parameters taken, 0..10
inline std::uint8_t ansi_value = 0;             // the number being read, mod 256
inline bool ansi_digit_seen = false;            // a digit of it has been read
inline int ansi_saved_x = 1, ansi_saved_y = 1;  // the position ESC[s saved
inline std::uint8_t ansi_foreground = 7;        // PC colours the last colour sequence set
inline std::uint8_t ansi_background = 0;

// Sequence state off, saved position (1, 1), colours from the current attribute.
void init_ansi_screen();
// Text onto the screen; escape sequences are interpreted, and one may span several calls.
void ansi_flush(std::string_view s);
void ansi_command(char letter);
void ansi_attributes();

}  // namespace term
