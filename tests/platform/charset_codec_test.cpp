// CP437 onto the line as UTF-8 or as it is: every class of byte, ANSI sequences cut
// between writes, and the colours a reset leaves to the terminal named outright.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line/charset_codec.h"

using namespace platform;

namespace {

std::string translated(const std::vector<std::string_view>& writes, bool utf8 = true) {
    init_charset_codec();
    std::string out;
    for (std::string_view w : writes) (utf8 ? append_utf8 : append_for_cp437)(out, w);
    return out;
}

TEST(CharsetCodec, EveryClassOfByte) {
    struct byte_case {
        const char* what;
        std::vector<std::string_view> writes;
        std::string_view out;
    };
    const byte_case cases[] = {
        {"text", {"Hello, ~world!"}, "Hello, ~world!"},
        {"box and block characters", {"\xC9\xCD\xBB\xB0\xDB"}, "\u2554\u2550\u2557\u2591\u2588"},
        {"letters and signs", {"\x82\x9C\xAB\xE1\xFF"}, "\u00E9\u00A3\u00BD\u00DF\u00A0"},
        {"controls the terminal acts on", {"\r\n\b\t\a\f"}, "\r\n\b\t\a\f"},
        {"other controls are glyphs", {"\x01\x18\x1A\x7F"}, "\u263A\u2191\u2192\u2302"},
        {"NUL shows as a blank", {std::string_view("a\0b", 3)}, "a b"},
        {"a sequence stays as it is",
         {"\x1b[2J\x1b[5;10H\x1b[1;33m\x1b[?25l\x1b[K"},
         "\x1b[2J\x1b[5;10H\x1b[1;33m\x1b[?25l\x1b[K"},
        {"text right after a sequence",
         {"\x1b[1C\xB1\x1b"
          "7\xB2"},
         "\x1b[1C\u2592\x1b"
         "7\u2593"},
        {"a sequence cut between writes",
         {"\xC4\x1b", "[1", ";3", "1m\xC4"},
         "\u2500\x1b[1;31m\u2500"},
        {"cut before a byte that would be a glyph", {"\x1b[", "1", "A\xB3"}, "\x1b[1A\u2502"},
        {"a sequence broken by a high byte", {"\x1b[1\xB0"}, "\x1b[1\u2591"},
        {"ESC before a high byte", {"\x1b\xC9"}, "\x1b\u2554"},
        {"two ESCs", {"\x1b\x1b[D"}, "\x1b\x1b[D"},
        {"a control inside a sequence", {"\x1b[1\r;2H"}, "\x1b[1\r;2H"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(translated(c.writes), c.out);
    }
}

TEST(CharsetCodec, Cp437TextPassesAsItIs) {
    const std::string every_byte = [] {
        std::string s;
        for (int b = 0; b < 256; ++b)
            if (b != 0x1B) s += static_cast<char>(b);
        return s;
    }();
    EXPECT_EQ(translated({every_byte}, false), every_byte);
    EXPECT_EQ(translated({"\xC9\x1b[2J\x1b[5;10H\x1b[1;33m\xCD\x1b[?25l\x1b", "[K\xBB"}, false),
              "\xC9\x1b[2J\x1b[5;10H\x1b[1;33m\xCD\x1b[?25l\x1b[K\xBB");
}

// On either character set: an empty parameter is the reset it means, written out, so that
// a bold or a blink before it ends there.
TEST(CharsetCodec, ResetColoursAreNamedOutright) {
    struct colour_case {
        std::vector<std::string_view> writes;
        std::string_view out;
    };
    const colour_case cases[] = {
        {{"\x1b[0m"}, "\x1b[0;37;40m"},      // grey on black
        {{"\x1b[0;1m"}, "\x1b[0;1;37;40m"},  // bright white on black
        {{"\x1b[m"}, "\x1b[0;37;40m"},
        {{"\x1b[;1m"}, "\x1b[0;1;37;40m"},
        {{"\x1b[1;;5m"}, "\x1b[1;0;5;37;40m"},
        {{"\x1b[1;m"}, "\x1b[1;0;37;40m"},
        {{"\x1b[;5H"}, "\x1b[;5H"},             // not a colour change: as it stands
        {{"\x1b[0;1;33m"}, "\x1b[0;1;33;40m"},  // yellow: only the background
        {{"\x1b[0;44m"}, "\x1b[0;44;37m"},
        {{"\x1b[0;1;33;44m"}, "\x1b[0;1;33;44m"},        // both named already
        {{"\x1b[44;0m"}, "\x1b[44;0;37;40m"},            // the reset came last
        {{"\x1b[1;33m"}, "\x1b[1;33m"},                  // no reset: the colours stay
        {{"\x1b[0;38;5;9m"}, "\x1b[0;38;5;9;40m"},       // an extended foreground
        {{"\x1b[00", "0;5", "m"}, "\x1b[000;5;37;40m"},  // cut between writes
        {{"\x1b[0K"}, "\x1b[0K"},                        // not a colour change
        {{"\x1b[?0m"}, "\x1b[?0m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.out)));
        EXPECT_EQ(translated(c.writes), c.out);
        EXPECT_EQ(translated(c.writes, false), c.out);
    }
}

TEST(CharsetCodec, ParametersTooLongToHoldGoAsTheyStand) {
    const std::string list = "\x1b[" + std::string(40, '0') + ";m";
    EXPECT_EQ(translated({list}), list);
}

}  // namespace

// UTF-8 back to CP437 in pieces: what a door on UTF-8 writes, what a UTF-8 caller types.
TEST(CharsetCodec, Utf8ReadBackInPieces) {
    struct piece_case {
        const char* what;
        std::vector<std::string_view> pieces;
        char missing;
        std::string_view out;
    };
    const piece_case cases[] = {
        {"text and controls pass", {"Hi\r\n\x1b[1;31m!"}, '?', "Hi\r\n\x1b[1;31m!"},
        {"box and letters", {"\u2554\u2550\u00E9\u00A3"}, '?', "\xC9\xCD\x82\x9C"},
        {"a character cut between pieces", {"\xE2", "\x95", "\x90x"}, '?', "\xCDx"},
        {"one CP437 lacks", {"a\u20ACb"}, '?', "a?b"},
        {"one CP437 lacks, dropped", {"a\u20ACb"}, 0, "ab"},
        {"broken UTF-8 as far as it is broken", {"\xE2\x95z\xFF"}, '?', "?z?"},
        {"a lone continuation byte",
         {"\x80"
          "a"},
         '?',
         "?a"},
        {"a control glyph's code point is no control", {"\u2191"}, '?', "?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        utf8_reader reader;
        std::string out;
        for (std::string_view p : c.pieces) append_cp437(out, reader, p, c.missing);
        EXPECT_EQ(out, c.out);
    }
}

TEST(CharsetCodec, TypedCp437AsUtf8KeepsControls) {
    std::string out;
    append_typed_utf8(out, "a\r\x1b[A\xCD\x82\x7F");
    EXPECT_EQ(out, "a\r\x1b[A\u2550\u00E9\x7F");
}
