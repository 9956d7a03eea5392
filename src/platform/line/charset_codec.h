// CP437 text for the caller's terminal. On a UTF-8 line every byte that is not part of an
// ANSI sequence and not a control the terminal acts on (CR, LF, BS, TAB, BEL, ESC, FF)
// goes out as the UTF-8 of its glyph, from the table the console uses; on a CP437 line the
// bytes go as they are. On both, since a terminal's default colours may be black on white
// (xterm, or a terminal program on one), a colour change that resets the attributes names
// grey (37) and black (40) unless it sets its own, and an empty parameter, which resets
// too, is written as the 0 it stands for. A sequence cut between two writes is completed
// by the next. And UTF-8 back to CP437, for a door that speaks it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class ansi_place : std::uint8_t { text, escape, control_sequence };

// Parameter bytes held back until the final byte tells whether they change the colours; a
// longer list goes out as it stands.
constexpr std::size_t sgr_held_size = 32;

// A control sequence cut between two writes, or one that is not all digits and ';'.
struct sgr_progress {
    bool colour_change = true;               // the bytes so far may end in 'm'
    std::array<char, sgr_held_size> held{};  // while colour_change: the parameters so far
    std::size_t held_count = 0;
};

inline ansi_place codec_place = ansi_place::text;  // where the last write left off
inline sgr_progress codec_sgr{};

void init_charset_codec();
// The bytes for a UTF-8 terminal onto the end of out.
void append_utf8(std::string& out, std::string_view cp437);
// The bytes for a CP437 terminal onto the end of out.
void append_for_cp437(std::string& out, std::string_view cp437);

// The other way, for what a program on UTF-8 writes or a UTF-8 terminal types: UTF-8 read
// in pieces, a character cut between two of them completed by the next.
struct utf8_reader {
    std::array<char, 4> held{};  // the bytes of a character begun
    std::size_t count = 0;
};
// The UTF-8 bytes onto the end of out as CP437; a character that CP437 lacks, and broken
// UTF-8, becomes `missing`, or nothing when that is 0. Controls and ANSI sequences pass.
void append_cp437(std::string& out, utf8_reader& reader, std::string_view utf8, char missing);
// CP437 bytes as UTF-8 for a terminal that types it: the controls as they are.
void append_typed_utf8(std::string& out, std::string_view cp437);

}  // namespace platform
