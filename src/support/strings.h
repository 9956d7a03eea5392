// Small text operations whose exact results the rest of the program relies on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace support {

// Upper-cases 'a' to 'z'; no other byte changes (CP437 letters stay as they are).
std::string upcase_str(std::string_view s);
// Removes trailing / leading characters of code 32 or less.
std::string rtrim(std::string_view s);
std::string ltrim(std::string_view s);
// Position (from 1) of the first c in s, 0 if absent.
int char_pos(char c, std::string_view s);
// s with blanks appended, then cut to exactly n characters; n is limited to 80.
std::string pad_to(std::string_view s, int n);
// The environment variable (name up to 20 characters), upper-cased, equals "ON".
bool env_on(std::string_view name);

// A heap copy of a configuration text: absent until saved, then exactly the saved text.
using saved_text = std::optional<std::string>;
void savestr(saved_text& p, std::string_view s);
void freestr(saved_text& p);
// savestr of p with the text of p followed by s (s limited to 128 characters).
void appendstr(saved_text& p, std::string_view s);
// The saved text, or empty when absent.
std::string_view saved_or_empty(const saved_text& p);

// Sets or clears bit n mod 8 of byte n div 8.
void set_bit(std::uint8_t* bytes, int n, bool on);
bool get_bit(const std::uint8_t* bytes, int n);
// The low bytes of a and b have a common bit.
bool any_bits(int a, int b);

}  // namespace support
