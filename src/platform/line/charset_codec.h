// CP437 text as UTF-8, for a caller whose terminal is not a BBS terminal, and UTF-8 back to
// CP437 for a door that speaks it: every byte that
// is not part of an ANSI sequence and not a control the terminal acts on (CR, LF, BS,
// TAB, BEL, ESC, FF) goes out as the UTF-8 of its glyph, from the table the console uses.
// Such a terminal's default colours may be black on white, so a colour change that resets
// the attributes names grey (37) and black (40) unless it sets its own. A sequence cut
// between two writes is completed by the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class ansi_place : std::uint8_t { text, escape, control_sequence };

// What the parameters of the control sequence being translated have done so far.
struct sgr_progress {
    bool colour_change = true;                    // the bytes so far may end in 'm'
    bool any_byte = false;                        // a parameter byte has come
    int value = 0;                                // of the parameter being read
    bool reset = false;                           // a 0 (or an empty parameter) has come
    bool foreground = false, background = false;  // set since the last reset
    bool extended = false;  // an extended colour's parameters follow: not looked at
};

inline ansi_place utf8_place = ansi_place::text;  // where the last write left off
inline sgr_progress utf8_sgr{};

void init_charset_codec();
// The bytes, translated, onto the end of out.
void append_utf8(std::string& out, std::string_view cp437);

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
