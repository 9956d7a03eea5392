/*
 * Converts numbers to text and back, and decodes the BASIC-format reals. Both real formats are
 * first rearranged into a real48, which real48_value alone turns into a double; truncation or
 * formatting follows. The digit parsers all rest on digits_number, so they share its handling of
 * signs and range.
 */
#include "support/numbers.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/os/checked_number.h"

namespace support {

std::string int_text(std::int16_t v) { return std::to_string(v); }
std::string long_text(std::int32_t v) { return std::to_string(v); }
std::string word_text(std::uint16_t v) { return std::to_string(v); }

std::string hex4(std::uint16_t v) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v));
    return buf;
}

std::string real_text(double r, int width, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 11) decimals = 11;
    double scale = std::pow(10.0, decimals);
    // Halves round away from zero, as the host's own number formatting does.
    double rounded = std::round(r * scale) / scale;
    // Negative zero compares equal to 0.0, so this assignment replaces it with plain zero: -0.4 at
    // no decimals prints "0".
    if (rounded == 0.0) rounded = 0.0;  // no "-0"
    char buf[64];
    std::snprintf(buf, sizeof buf, "%*.*f", width < 0 ? 0 : std::min(width, 40), decimals, rounded);
    std::string out(buf);
    if (out.size() > 20) out.resize(20);
    return out;
}

std::string thousands(std::string_view s) {
    std::string text(s.substr(0, 128));
    std::string sign, suffix;
    if (!text.empty() && text.back() == 'k') {
        suffix = "k";
        text.pop_back();
    }
    if (!text.empty() && text.front() == '-') {
        sign = "-";
        text.erase(0, 1);
    }
    std::size_t n = text.size();
    // Works from the right so that earlier commas do not shift later positions: "1234567" becomes
    // "1234,567", then "1,234,567", and stops with n at 1.
    while (n > 3) {
        n -= 3;
        text.insert(n, 1, ',');
    }
    return sign + text + suffix;
}

std::optional<std::int32_t> digits_number(std::string_view s) {
    std::string digits;
    // A minus sign or a point is dropped too: "-1.5" gives 15.
    for (char c : s)
        if (c >= '0' && c <= '9') digits += c;
    return platform::parse_number<std::int32_t>(digits);
}

std::int32_t digits_value(std::string_view s) { return digits_number(s).value_or(0); }

bool has_digits(std::string_view s) {
    return s.find_first_of("0123456789") != std::string_view::npos;
}

std::int16_t digits_value16(std::string_view s) {
    // Keeps the low 16 bits rather than clamping: 40000 comes out as -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(digits_value(s)));
}

std::uint16_t digits_value_word(std::string_view s) {
    return static_cast<std::uint16_t>(digits_value(s));
}

real48 real48_from(const mbf_single& x) { return {x[3], 0, 0, x[0], x[1], x[2]}; }

// The two lowest mantissa bytes, x[0] and x[1], do not fit and are dropped.
real48 real48_from(const mbf_double& x) { return {x[7], x[2], x[3], x[4], x[5], x[6]}; }

// An exponent byte of 0 means zero whatever the mantissa holds. Otherwise a leading 1 is implied,
// since the sign takes its bit: exponent 130 with r[5] = 0x40 and the rest 0 is 1.5 * 2 = 3.
double real48_value(const real48& r) {
    if (r[0] == 0) return 0.0;
    std::uint64_t mantissa =
        (static_cast<std::uint64_t>(r[5] & 0x7F) << 32) | (static_cast<std::uint64_t>(r[4]) << 24) |
        (static_cast<std::uint64_t>(r[3]) << 16) | (static_cast<std::uint64_t>(r[2]) << 8) | r[1];
    double v = std::ldexp(1.0 + std::ldexp(static_cast<double>(mantissa), -39), r[0] - 129);
    return (r[5] & 0x80) ? -v : v;
}

static std::int32_t truncate_to_long(double v) {
    double t = std::trunc(v);
    // Written as a negated range test so that a NaN, which fails every comparison, also gives 0;
    // the cast below is then always in range.
    if (!(t >= std::numeric_limits<std::int32_t>::min() &&
          t <= std::numeric_limits<std::int32_t>::max()))
        return 0;
    return static_cast<std::int32_t>(t);
}

std::int32_t mbf_single_value(const mbf_single& x) {
    return truncate_to_long(real48_value(real48_from(x)));
}

std::string mbf_single_text(const mbf_single& x) {
    std::string t = real_text(real48_value(real48_from(x)), 0, 0);
    if (t.size() > 10) t.resize(10);
    return t;
}

std::int32_t mbf_double_value(const mbf_double& x) {
    return truncate_to_long(real48_value(real48_from(x)));
}

std::string kbytes_text(const mbf_double& x) {
    std::string t = long_text(mbf_double_value(x) / 1024) + "k";
    if (t.size() > 8) t.resize(8);
    return t;
}

}  // namespace support
