/*
 * Formats the wall clock and YYMMDD fields as fixed-width text, and counts the time of day as
 * plain numbers. The text functions read the clock once per call, so that month, day and year, or
 * hour and minute, belong to the same moment.
 */
#include "support/dates.h"

#include "platform/os/clock.h"

namespace support {

std::string two_digits(int v) {
    if (v < 0) v = -v;
    // Higher digits drop out: 123 gives "23" and -7 gives "07".
    return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

std::string sys_date() {
    platform::local_time t = platform::now_local();
    return two_digits(t.month) + "-" + two_digits(t.day) + "-" + two_digits(t.year % 100);
}

std::string sys_time() {
    platform::local_time t = platform::now_local();
    return two_digits(t.hour) + ":" + two_digits(t.minute);
}

std::string today_yymmdd() {
    platform::local_time t = platform::now_local();
    return two_digits(t.year % 100) + two_digits(t.month) + two_digits(t.day);
}

static std::string_view copy_of(std::string_view s, std::size_t from1, std::size_t n) {
    // Positions count from 1. A position past the end gives an empty piece, so the short field
    // "2403" becomes "03--24" rather than failing.
    if (from1 - 1 >= s.size()) return {};
    return s.substr(from1 - 1, n);
}

std::string yymmdd_to_date(std::string_view s, char sep) {
    s = s.substr(0, 8);
    std::string out(copy_of(s, 3, 2));
    out += sep;
    out += copy_of(s, 5, 2);
    out += sep;
    out += copy_of(s, 1, 2);
    return out;
}

std::string shown_date(std::string_view yymmdd, char sep) {
    std::string field(yymmdd.substr(0, 6));
    bool unset = true;
    for (char& c : field) {
        if (c == '\0') c = ' ';
        unset = unset && c == ' ';
    }
    return unset ? std::string(8, ' ') : yymmdd_to_date(field, sep);
}

std::int16_t minutes_now() {
    // A day has 1440 minutes, so the result fits in 16 bits.
    return static_cast<std::int16_t>(platform::counted_ms_of_day() / 60000);
}

std::int32_t seconds_now() {
    return static_cast<std::int32_t>(platform::counted_ms_of_day() / 1000);
}

std::int32_t millis_now() {
    // Dividing first drops the last digit: 12345 becomes 12340.
    return static_cast<std::int32_t>(platform::counted_ms_of_day() / 10 * 10);
}

}  // namespace support
