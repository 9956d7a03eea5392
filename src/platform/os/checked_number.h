// Numbers taken from outside the program (the environment, the command line, a file): a
// text is a number only when all of it is one and it fits the type, so a setting out of
// range is reported or defaulted by its reader and never wraps or throws.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace platform {

// The whole of s as a decimal number of type T (a leading '-' only for signed types); none
// when s is empty, holds anything else, or is out of T's range.
template <std::integral T>
std::optional<T> parse_number(std::string_view s) {
    T v{};
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// A number as far as a field of type T holds it: above its range its largest value, below
// its smallest.
template <std::integral T>
T saturated(std::int64_t v) {
    if (v < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
    if (v > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}

}  // namespace platform
