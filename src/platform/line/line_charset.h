// The caller's character set: CP437 as the bytes are (a BBS terminal, or a host that
// converts), or UTF-8 (any other terminal). PORTICO_CHARSET chooses cp437, utf8 or auto;
// unset, a line Portico listens on itself is auto and every other line cp437. Auto asks
// the caller's terminal once, at the start of the visit: a character of three UTF-8
// bytes, then a cursor position request; the column of the answer tells whether the
// terminal took the three bytes for one character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

enum class charset : std::uint8_t { cp437, utf8 };

constexpr std::int64_t charset_probe_ms = 1000;  // the longest wait for the answer

inline charset line_charset = charset::cp437;  // what the caller's line carries

// PORTICO_CHARSET as it is set; none when it is unset or names no character set.
enum class charset_choice : std::uint8_t { cp437, utf8, automatic };
std::optional<charset_choice> charset_setting();

// CP437 until a caller's line is settled.
void init_line_charset();
// The connected caller's character set, settled once the caller is on the line: as
// chosen, or asked of its terminal (at most charset_probe_ms).
void line_settle_charset();

// The column of a cursor position report at the front of bytes (ESC [ row ; column R),
// with its length; none when the bytes begin no such report.
struct position_report {
    std::size_t length = 0;
    int column = 0;
};
std::optional<position_report> read_position_report(std::string_view bytes);

}  // namespace platform
