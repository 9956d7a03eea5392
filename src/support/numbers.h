// Numbers as text, and the host's BASIC-format reals.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace support {

std::string int_text(std::int16_t v);
std::string long_text(std::int32_t v);
std::string word_text(std::uint16_t v);
// Exactly four upper-case hexadecimal digits.
std::string hex4(std::uint16_t v);
// r rounded to `decimals` places (none: no decimal point), right-aligned in `width`
// (wider when needed), at most 20 characters.
std::string real_text(double r, int width, int decimals);
// Commas between groups of three digits; a final 'k' and a leading '-' are set aside.
std::string thousands(std::string_view s);
// The decimal digits of s, all other characters dropped, as a 32-bit number; none when
// there are no digits or more than a 32-bit number holds.
std::optional<std::int32_t> digits_number(std::string_view s);
// digits_number, 0 for none.
std::int32_t digits_value(std::string_view s);
std::int16_t digits_value16(std::string_view s);
std::uint16_t digits_value_word(std::string_view s);

// Reals in the host's files: Microsoft Binary Format, 4-byte single and 8-byte double.
using mbf_single = std::array<std::uint8_t, 4>;
using mbf_double = std::array<std::uint8_t, 8>;
// The program's own 6-byte real: the exponent byte, then the 5 most significant mantissa
// bytes, least significant first, the sign in the top bit of the last.
using real48 = std::array<std::uint8_t, 6>;

real48 real48_from(const mbf_single& x);
real48 real48_from(const mbf_double& x);
double real48_value(const real48& r);

// The single as a real, truncated to a 32-bit integer; outside that range 0.
std::int32_t mbf_single_value(const mbf_single& x);
// The single as a real with no decimals, at most 10 characters.
std::string mbf_single_text(const mbf_single& x);
// The double as a real, truncated to a 32-bit integer; outside that range 0.
std::int32_t mbf_double_value(const mbf_double& x);
// mbf_double_value div 1024 followed by "k", at most 8 characters.
std::string kbytes_text(const mbf_double& x);

}  // namespace support
