// The key decoder: what the terminal's bytes give as PC keyboard bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/pc/scan_codes.h"

using namespace platform;

namespace {

std::string take_all() {
    std::string out;
    while (keyboard_has_byte()) out += static_cast<char>(keyboard_take());
    return out;
}

// The PC bytes of raw, each part given to the decoder as a read of its own, with the
// escape time-out passing at the end when asked.
std::string keys_of(std::initializer_list<std::string_view> reads, bool time_out = false) {
    init_keyboard();
    for (std::string_view r : reads) EXPECT_EQ(keyboard_input(r), r.size());
    if (time_out) keyboard_escape_timeout();
    return take_all();
}

std::string ext(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST(KeyDecoder, TerminalSpellingsGiveThePcKeys) {
    struct key_case {
        std::string_view raw;
        int scan;
    };
    constexpr key_case cases[] = {
        {"\x1bOP", scan::f1},
        {"\x1b[11~", scan::f1},
        {"\x1b[[A", scan::f1},
        {"\x1bOS", scan::f4},
        {"\x1b[[E", scan::f5},
        {"\x1b[15~", scan::f5},
        {"\x1b[17~", scan::f6},
        {"\x1b[21~", scan::f10},
        {"\x1b[1;2P", scan::shift_f1},
        {"\x1b[23~", scan::shift_f1},
        {"\x1b[1;2S", scan::shift_f4},
        {"\x1b[15;2~", scan::shift_f5},
        {"\x1b[28~", scan::shift_f5},
        {"\x1b[21;2~", scan::shift_f10},
        {"\x1b[34~", scan::shift_f10},
        {"\x1b[A", scan::up},
        {"\x1bOA", scan::up},
        {"\x1b[B", scan::down},
        {"\x1b[D", scan::left},
        {"\x1bOC", scan::right},
        {"\x1b[H", scan::home},
        {"\x1b[1~", scan::home},
        {"\x1b[7~", scan::home},
        {"\x1bOF", scan::end},
        {"\x1b[4~", scan::end},
        {"\x1b[8~", scan::end},
        {"\x1b[5~", scan::pg_up},
        {"\x1b[6~", scan::pg_dn},
        {"\x1b[2~", scan::insert},
        {"\x1b[3~", scan::del},
        {"\x1b"
         "a",
         scan::alt('a')},
        {"\x1b"
         "A",
         scan::alt('A')},
        // The PC's own codes, which the letter table must give.
        {"\x1bq", 0x10},
        {"\x1bm", 0x32},
        {"\x1bz", 0x2C},
        {"\x1bL", 0x26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.raw)));
        EXPECT_EQ(keys_of({c.raw}), ext(c.scan));
        // The same key with typing after it, in one read.
        EXPECT_EQ(keys_of({std::string(c.raw) + "x"}), ext(c.scan) + "x");
    }
}

TEST(KeyDecoder, CharactersBecomeTheirCodePage437Bytes) {
    struct char_case {
        std::string_view raw;
        std::string_view bytes;
    };
    const char_case cases[] = {
        {"aZ 9~", "aZ 9~"},
        {"\r\t\x0b\x01", "\r\t\x0b\x01"},  // control keys as they are
        {"\x7f", "\x08"},                  // DEL is the PC's backspace
        {"\u00e9\u00c7\u2591\u00a0", "\x82\x80\xb0\xff"},
        {"\u20ac\U0001F600\u263A\u2191", ""},  // no byte shows them as typed characters
        {"\xff\x80\xc3(", "("},                // broken UTF-8 is dropped
        // A NUL (Ctrl-@, Ctrl-Space) is no key: it would make the next key a scan code.
        {std::string_view("\0B\0<\0", 5), "B<"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.raw)));
        EXPECT_EQ(keys_of({c.raw}), c.bytes);
    }
}

TEST(KeyDecoder, PartialSequencesWaitForTheRestOrTheEscapeTimeOut) {
    struct partial_case {
        std::vector<std::string_view> reads;
        std::string before_time_out;  // keys while more may come
        std::string after_time_out;
    };
    const partial_case cases[] = {
        {{"\x1b"}, "", "\x1b"},                              // a lone ESC
        {{"\x1b", "[", "A"}, ext(scan::up), ext(scan::up)},  // a sequence over three reads
        {{"\x1b[1", "5~"}, ext(scan::f5), ext(scan::f5)},
        {{"\x1b["}, "", "\x1b["},  // cut short: its bytes as keys
        {{"\x1b[1;2"}, "", "\x1b[1;2"},
        {{"\x1bO"}, "", ext(scan::alt('O'))},  // ESC O alone is Alt-O
        {{"\xc3", "\xa9"}, "\x82", "\x82"},    // a character over two reads
        {{"\xe2\x96"}, "", ""},
        {{"\x1b\x1b[A"}, "\x1b" + ext(scan::up), "\x1b" + ext(scan::up)},
        {{"\x1b"
          "1"},
         "\x1b"
         "1",
         "\x1b"
         "1"},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (auto r : c.reads) trace += std::string(r) + "|";
        SCOPED_TRACE(testing::PrintToString(trace));
        init_keyboard();
        for (auto r : c.reads) keyboard_input(r);
        EXPECT_EQ(take_all(), c.before_time_out);
        keyboard_escape_timeout();
        EXPECT_EQ(c.before_time_out + take_all(), c.after_time_out);
        EXPECT_EQ(raw_count, 0u);
    }
}

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
    for (std::string_view raw :
         {"\x1b[1;5A", "\x1b[200~", "\x1b[?1;2c", "\x1bOz", "\x1b[99;99;99;99R"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(raw)));
        EXPECT_EQ(keys_of({std::string(raw) + "ok"}), "ok");
    }
    EXPECT_EQ(keys_of({"\x1b[1;5", "Aok"}), "ok");  // also when split
}

TEST(KeyDecoder, DecoderAnswersCompletePartialOrNotAKey) {
    EXPECT_EQ(match_key_sequence("\x1b[A").match, key_match::complete);
    EXPECT_EQ(match_key_sequence("\x1b[Ax").length, 3u);
    EXPECT_EQ(match_key_sequence("\x1b[").match, key_match::partial);
    EXPECT_EQ(match_key_sequence("\x1b[2").match, key_match::partial);  // 2~, 20~, 21~ ...
    EXPECT_EQ(match_key_sequence("\x1b[9~").match, key_match::not_a_key);
    EXPECT_EQ(match_key_sequence("x").match, key_match::not_a_key);
}

TEST(KeyDecoder, BuffersAreBoundedAndNothingIsLostWhileTheyDrain) {
    init_keyboard();
    std::string typed(100, 'k');
    std::size_t taken = keyboard_input(typed);
    EXPECT_EQ(taken, raw_buffer_size);
    EXPECT_LE(key_count, key_buffer_size);
    // The rest is taken as room appears, and comes out whole and in order.
    std::string out = take_all();
    while (taken < typed.size()) {
        taken += keyboard_input(std::string_view(typed).substr(taken));
        out += take_all();
    }
    keyboard_escape_timeout();
    out += take_all();
    EXPECT_EQ(out, typed);
}

TEST(KeyDecoder, RandomBytesNeverOverrunOrStick) {
    std::mt19937 random(1234);
    const std::string pieces[] = {"\x1b", "[",    "O",    "1", ";", "~",
                                  "\xc3", "\xe2", "\x96", "A", "P", "\x7f"};
    init_keyboard();
    for (int round = 0; round < 2000; ++round) {
        std::string chunk;
        for (int i = static_cast<int>(random() % 12); i > 0; --i)
            chunk += random() % 2 ? pieces[random() % std::size(pieces)]
                                  : std::string(1, static_cast<char>(random()));
        keyboard_input(chunk);
        ASSERT_LE(raw_count, raw_buffer_size);
        ASSERT_LE(key_count, key_buffer_size);
        if (random() % 3 == 0) keyboard_escape_timeout();
        if (random() % 2 == 0) take_all();
    }
    take_all();
    keyboard_escape_timeout();
    take_all();
    keyboard_escape_timeout();
    EXPECT_EQ(raw_count, 0u);
}

// Keys another keyboard decoded (an attached sysop's) join the console's in the order they
// come, each taken with the source that typed it; an extended key never splits.
TEST(KeyDecoder, PushedKeysKeepTheirSourceAndExtendedKeysStayWhole) {
    init_keyboard();
    keyboard_input("a");
    EXPECT_EQ(keyboard_push(std::string("b\0\x44", 3), 7), 3u);
    keyboard_input("\x1bOP");
    std::string taken;
    std::vector<int> sources;
    while (keyboard_has_byte()) {
        taken += static_cast<char>(keyboard_take());
        sources.push_back(last_key_source);
    }
    EXPECT_EQ(taken, std::string("ab\0\x44\0\x3b", 6));
    EXPECT_EQ(sources, (std::vector<int>{console_keys, 7, 7, 7, console_keys, console_keys}));

    // A full buffer takes whole keys only, and a 0 left without its scan code is no key.
    struct push_case {
        std::size_t room;  // bytes free in the buffer
        std::string pushed;
        std::size_t taken;
        std::string kept;
    };
    const push_case cases[] = {
        {3, std::string("x\0\x3b\0\x3c", 5), 3, std::string("x\0\x3b", 3)},
        {2, std::string("x\0\x3b", 3), 1, "x"},
        {5, std::string("xy\0", 3), 3, "xy"},
    };
    for (const push_case& c : cases) {
        init_keyboard();
        keyboard_push(std::string(key_buffer_size - c.room, 'f'), 1);
        EXPECT_EQ(keyboard_push(c.pushed, 2), c.taken);
        std::string all = take_all();
        EXPECT_EQ(all.substr(key_buffer_size - c.room), c.kept);
    }
}

}  // namespace
