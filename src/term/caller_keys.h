// The caller's keys: the bytes that arrive from the line, decoded into keys. A terminal's
// key sequence (ESC [ parameters final byte, ESC O and a letter) is one key, a report the
// terminal sends by itself is no key at all, and a caller on UTF-8 types CP437 characters
// (one the code page lacks is no key).
// A lone ESC is the Esc key once nothing has followed it for caller_escape_ms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace term {

constexpr std::size_t caller_raw_size = 32;
// Longer than on the sysop's terminal: the rest of a sequence crosses the network.
constexpr std::int64_t caller_escape_ms = 100;

struct caller_key {
    std::uint8_t byte = 0;  // the CP437 byte, when scan is 0
    std::uint8_t scan = 0;  // an extended key's PC scan code
};

inline std::array<char, caller_raw_size> caller_raw{};  // bytes of a key not complete yet
inline std::size_t caller_raw_count = 0;
inline std::int64_t caller_raw_since = 0;  // when the first of them arrived

void init_caller_keys();
// A byte from the line; call only while next_caller_key() has nothing.
void caller_byte(std::uint8_t b);
// The next whole key, if the bytes so far make one.
std::optional<caller_key> next_caller_key();
// When bytes that may begin a key stop waiting for the rest; -1 when none wait.
std::int64_t caller_key_deadline();

}  // namespace term
