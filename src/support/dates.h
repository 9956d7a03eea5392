// Dates and times of day in the formats that callers, logs and host records use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace support {

// The tens digit (v div 10 mod 10) and the ones digit of v.
std::string two_digits(int v);
// Today as MM-DD-YY and the time as HH:MM (24-hour).
std::string sys_date();
std::string sys_time();
// Today as YYMMDD, for comparison with host dates.
std::string today_yymmdd();
// YYMMDD as MM, sep, DD, sep, YY; only the first 8 characters of s are looked at.
std::string yymmdd_to_date(std::string_view s, char sep);
// A YYMMDD field of a host image as a caller reads it: a field that holds no date (blanks
// or NUL bytes, as a drop file without the date leaves it) shows as eight blanks, and a
// NUL byte never shows.
std::string shown_date(std::string_view yymmdd, char sep);
// The time of day that minutes and waits are counted by (platform::counted_ms_of_day),
// which no setting of the wall clock moves: minutes, seconds and milliseconds (to the
// hundredth of a second) after midnight.
std::int16_t minutes_now();
std::int32_t seconds_now();
std::int32_t millis_now();

}  // namespace support
