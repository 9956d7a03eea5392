// The one key wait, merging the sysop's typed-ahead keys, an input file, the local
// keyboard and the caller's line while it keeps the visit under supervision; and the line
// editor every prompt reads with.
#pragma once

#include <cstdint>
#include <string>

#include "comm/uart_driver.h"
#include "support/pstr.h"
#include "support/text_file.h"

namespace term {

using comm::ctrl_k;
using comm::lost_key;  // the caller is gone or the visit is ending
// A key consumed locally (a sysop function key) or dropped.
constexpr std::uint8_t no_key = 0xFF;

inline support::text_file input_file;  // keys the sysop feeds from a file
inline bool input_file_active = false;
inline bool last_key_remote = false;  // the last wait was polling the caller's line
inline bool last_key_cr = false;      // the last key was CR: an LF now is the rest of its Enter
// The PC scan code of the caller's key sequence that get_key last answered with no_key
// (Home, an arrow, F1 ...); 0 for every other key.
inline std::uint8_t last_key_scan = 0;
// When the visit last took a key, the caller's or the sysop's (monotonic): the idle time
// shown to watching sysops counts from it.
inline std::int64_t last_key_ms = 0;

void init_key_input();
// The next key. An LF alone is an Enter (CR), as clients that end a line with LF send it;
// the LF of a CR LF is left as it is, for the line editor to ignore.
std::uint8_t get_key();
// "Keyboard Time Expired!" and the end of the visit.
void keyboard_expired();
// A wait's once-a-second work after `elapsed` seconds without a key, with a time-out of
// `limit` seconds (0: none): the status rows and the warning beeps at their seconds, and
// the time-out itself, which ends the visit (true).
bool idle_second(std::int32_t elapsed, std::int16_t limit);
// Edits buffer (its content shown first) up to max_len characters; echo off shows '.'.
// Left, Right, Home, End and Delete move and delete within the line, a character typed
// goes in at the cursor. Hands back the one character lost_key when the caller is gone.
void edit_line(support::pstr<255>& buffer, int max_len, bool echo);
void read_line(support::pstr<255>& buffer, int max_len);
// The rows above the cursor that the last edited line took, once it wrapped.
inline int edited_rows_above = 0;
// 0 for a character that is not allowed as input (the CP437 letters 128 to 168 are, from a
// caller on a UTF-8 line).
std::uint8_t filter_char(std::uint8_t ch);
// The first word of text, split off at a blank, ';' or ','; one delimiter goes with it.
std::string next_word(support::pstr<255>& text);
// The first word of input_line into command_word and its digits into command_number.
void take_command_word();
// command_word back in front of input_line.
void push_back_word();
void set_activity(char code);

}  // namespace term
