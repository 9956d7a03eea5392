// The key decoder as the caller's side reads it: no Alt-letters, CP437 bytes or UTF-8
// characters; and the control-sequence grammar that finds a terminal's reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/key_decoder.h"
#include "platform/line/control_sequence.h"
#include "platform/pc/scan_codes.h"

using namespace platform;

namespace {

namespace scan = platform::scan;

// How keys_of shows an extended key.
std::string ext(std::uint8_t code) { return "<" + std::to_string(code) + ">"; }

// The keys of raw, read at once and with nothing more to come: bytes as they are, an
// extended key as "<scan>".
std::string keys_of(std::string_view raw, key_reading how) {
    std::string out;
    while (!raw.empty()) {
        decoded_key k = decode_key(raw, true, how);
        EXPECT_GT(k.length, 0u);
        if (k.length == 0) break;
        if (k.kind == key_kind::byte) out += static_cast<char>(k.value);
        if (k.kind == key_kind::extended) out += ext(k.value);
        raw.remove_prefix(k.length);
    }
    return out;
}

constexpr key_reading cp437_caller{false, false}, utf8_caller{false, true};

TEST(CallerKeyDecoder, SequencesAreOneKeyAndEscapeIsNeverAlt) {
    struct key_case {
        std::string_view raw;
        std::string keys;
    };
    const key_case cases[] = {
        {"\x1b[1~", ext(scan::home)},
        {"\x1b[H", ext(scan::home)},
        {"\x1bOH", ext(scan::home)},
        {"\x1b[4~", ext(scan::end)},
        {"\x1b[F", ext(scan::end)},
        {"\x1b[D", ext(scan::left)},
        {"\x1bOC", ext(scan::right)},
        {"\x1b[3~", ext(scan::del)},
        {"\x1bOP", ext(scan::f1)},
        {"\x1b[A"
         "1",
         ext(scan::up) + "1"},  // Up, then typing
        {"\x1b[2;1R"
         "1",
         "1"},  // a cursor report is no key
        {"\x1b[?1;2c"
         "2",
         "2"},  // nor a device report
        {"\x1b"
         "q\r",
         "\x1bq\r"},  // Esc then q: a caller has no Alt
        {"\x1b"
         "O",
         "\x1bO"},
        {"\x1b\x1b[C", std::string("\x1b") + ext(scan::right)},
        {"\x1b[", "\x1b["},  // cut short and nothing came: its bytes
        {"\x1b[12;", "\x1b[12;"},
        {"\x1b[1\x80", "\x1b[1\x80"},  // no sequence: a byte out of the grammar
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.raw)));
        EXPECT_EQ(keys_of(c.raw, cp437_caller), c.keys);
    }
}

TEST(CallerKeyDecoder, CharacterSetDecidesWhatHighBytesAre) {
    struct char_case {
        std::string_view raw;
        std::string cp437, utf8;
    };
    const char_case cases[] = {
        {"az\x7f", "az\x7f", "az\x7f"},            // DEL stays the caller's
        {"\xc2\xbd", "\xc2\xbd", "\xab"},          // one half: two bytes
        {"\xe2\x95\x94", "\xe2\x95\x94", "\xc9"},  // a box corner: three
        {"\xf0\x9f\x98\x80"
         "a",
         "\xf0\x9f\x98\x80"
         "a",
         "a"},                                 // four, not in CP437
        {"\xe2\x82\xac", "\xe2\x82\xac", ""},  // the euro sign: none
        {"\xc3"
         "a",
         "\xc3"
         "a",
         "a"},  // cut: the next key stays
        {"\xe2\x95"
         "b",
         "\xe2\x95"
         "b",
         "b"},
        {"\xff\xfe\x80", "\xff\xfe\x80", ""},                  // never UTF-8
        {"\xc0\xaf\xe0\x80\xaf", "\xc0\xaf\xe0\x80\xaf", ""},  // overlong '/'
        {"\xed\xa0\x80", "\xed\xa0\x80", ""},                  // a surrogate
        {"\xf4\x90\x80\x80", "\xf4\x90\x80\x80", ""},          // beyond U+10FFFF
        {"\xc2\x85", "\xc2\x85", ""},                          // a C1 control
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.raw)));
        EXPECT_EQ(keys_of(c.raw, cp437_caller), c.cp437);
        EXPECT_EQ(keys_of(c.raw, utf8_caller), c.utf8);
    }
}

TEST(CallerKeyDecoder, IncompleteKeysWaitUnlessNothingMoreComes) {
    for (std::string_view raw : {"\x1b", "\x1b[", "\x1b[1", "\x1bO", "\xe2", "\xf0\x9f\x98"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(raw)));
        EXPECT_EQ(decode_key(raw, false, utf8_caller).length, 0u);
        EXPECT_GT(decode_key(raw, true, utf8_caller).length, 0u);
    }
    // A complete key does not wait, even where a longer one might begin the same way.
    EXPECT_EQ(decode_key("\x1b[2~", false, cp437_caller).length, 4u);
    EXPECT_EQ(decode_key("\xc2\xbd", false, utf8_caller).length, 2u);
}

TEST(ControlSequenceGrammar, LengthOfWholeIncompleteOrNoSequence) {
    struct grammar_case {
        std::string_view raw;
        int length;
    };
    constexpr grammar_case cases[] = {
        {"\x1b[24;80R", 8}, {"\x1b[24;80Rx", 8}, {"\x1b[?6c", 5}, {"\x1bOP", 3},
        {"\x1b[24;8", 0},   {"\x1b", 0},         {"\x1bO", 0},    {"\x1b[1\x01", -1},
        {"\x1bOx", 3},      {"\x1bx", -1},       {"x", -1},       {"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.raw)));
        EXPECT_EQ(control_sequence_length(c.raw), c.length);
    }
}

}  // namespace
