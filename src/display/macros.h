// Macro expansion: every text shown with macros is a template whose tokens stand for the
// caller's data, the host's settings, the clock, colours and page actions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/pstr.h"

namespace display {

// The header block of the message base; no message base is named, so it stays zero.
inline std::array<std::uint8_t, 128> msg_header{};
// The current conference's name (@INCONF@); the conference record is never loaded.
inline support::pstr<128> conference_name;
// The highest message number of the message base ($LASTMSGNO$); no message base is read.
inline std::int32_t last_message_number = 0;

// The message header, conference name and last message number cleared.
void init_macros();
// The tokens of the line replaced by their values, actions carried out; at most 255
// characters in and out. A value is inserted as it stands (the caller's name holding a
// token shows that token); only the sysop's saved settings are expanded in turn.
void expand_macros(support::pstr<255>& line);
std::string expand_macros(std::string_view line);
// Whether the caller is a member of conference n ($IFMEMBER-, the status rows' areas).
bool conference_member(std::int16_t n);
// Kilobytes the caller may still download today, 0 to 65535.
std::uint16_t kbytes_left();

}  // namespace display
