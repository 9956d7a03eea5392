// The key wait and the line editor.
#include <gtest/gtest.h>

#include <vector>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "fixtures/module_state.h"
#include "fixtures/typed_keys.h"
#include "platform/clock.h"
#include "platform/waits.h"
#include "term/key_input.h"
#include "term/output.h"

using namespace term;

namespace {

class KeyInput : public testing::Test {
protected:
    void SetUp() override {
        fixtures::reset_modules();
        fixtures::start_visit(600);
        caller::pcbsys.caller_alarm_flag = {'-', '1'};
    }
    void TearDown() override { platform::use_real_clock(); }
};

TEST_F(KeyInput, EditingKeys) {
    struct edit_case {
        std::string name;
        std::string keys;
        int max_len;
        bool echo;
        std::string buffer;
        std::string shown;
    };
    const edit_case cases[] = {
        {"plain", "ab\r", 255, true, "ab", "ab"},
        {"tab at 0", "\t\r", 255, true, "    ", "    "},
        {"tab at 3", "abc\tx\r", 255, true, "abc x", "abc x"},
        {"full buffer beeps", "abcd\r", 3, true, "abc", "abc\a\x18\b \b"},
        {"tab at full buffer", "abc\t\r", 3, true, "abc", "abc\a\x18\b \b"},
        {"echo off", "ab\t\r", 20, false, "ab  ", "...."},
        {"escape", "abc\x1b\r", 255, true, "", "abc\b \b\b \b\b \b"},
        {"backspace", "ab\b\x7f\x7fz\r", 255, true, "z", "ab\b \b\b \bz"},
        {"control key", "\x01\x0c\r", 255, true, "",
         "\x18\x18\x18\b\b\b   \b\b\b\x18\x18\x18\b\b\b   \b\b\b"},
        {"filtered", "\x80\xa8\xa9\xe0\xf7\xfb!\r", 255, true, "\xa9\xf7!", "\xa9\xf7!"},
    };
    fixtures::typed_keys keys;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        keys.type(c.keys);
        support::pstr<255> buffer;
        edit_line(buffer, c.max_len, c.echo);
        EXPECT_EQ(buffer, c.buffer);
        EXPECT_EQ(keys.shown(), c.shown);
    }
}

TEST_F(KeyInput, LineFeedAloneIsAnEnter) {
    struct enter_case {
        std::string keys;
        std::vector<std::string> lines;
    };
    const enter_case cases[] = {
        {"ab\n", {"ab"}},
        {"ab\r\ncd\r\n", {"ab", "cd"}},  // the LF of CR LF is no second Enter
        {"ab\n\ncd\n", {"ab", "", "cd"}},
        {"a\n\rb\r", {"a", "", "b"}},     // LF CR is two
        {"\r\n\r\n", {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.keys));
        fixtures::typed_keys keys;
        keys.type(c.keys);
        for (const std::string& expected : c.lines) {
            support::pstr<255> buffer;
            edit_line(buffer, 255, true);
            EXPECT_EQ(buffer, expected);
        }
        EXPECT_FALSE(caller::end_requested);
    }
}

TEST_F(KeyInput, LostKeyHandsBackE3) {
    fixtures::typed_keys keys;
    output_text("Prompt: ");
    keys.type("ab");  // then the input file ends and the visit is over
    caller::end_requested = false;
    caller::local_mode = false;  // the caller is remote and there is no carrier
    caller::exit_mode = 'K';     // an end without "Carrier Lost ...", which would show
    support::pstr<255> buffer;
    edit_line(buffer, 255, true);
    EXPECT_EQ(buffer, "\xE3");
    EXPECT_EQ(current_line, "Prompt: ab");  // not extended by the editor
}

TEST_F(KeyInput, CtrlKRedrawsThePrompt) {
    fixtures::typed_keys keys;
    output_text("Prompt: ");
    keys.shown();
    keys.type("a\x0b" "b\r");
    support::pstr<255> buffer;
    edit_line(buffer, 255, true);
    EXPECT_EQ(buffer, "ab");
    EXPECT_EQ(keys.shown(), "a^K\r\n\rPrompt: ab");
    EXPECT_EQ(current_line, "Prompt: ab");
}

TEST_F(KeyInput, TypedAheadLocalKeysComeFirst) {
    fixtures::typed_keys keys;
    keys.type("z");
    local_keys = "xy";
    EXPECT_EQ(get_key(), 'x');
    EXPECT_EQ(get_key(), 'y');
    EXPECT_EQ(get_key(), 'z');
}

TEST_F(KeyInput, FilterRanges) {
    std::vector<int> refused;
    for (int ch = 0; ch < 256; ++ch)
        if (filter_char(static_cast<std::uint8_t>(ch)) == 0) refused.push_back(ch);
    std::vector<int> expected;
    auto add = [&](int lo, int hi) {
        for (int c = lo; c <= hi; ++c) expected.push_back(c);
    };
    add(0, 7);
    add(10, 12);
    add(14, 26);
    add(30, 30);
    add(128, 168);
    add(224, 246);
    add(251, 255);
    EXPECT_EQ(refused, expected);
    caller::pass_all_chars = true;
    EXPECT_EQ(filter_char(0x80), 0x80);
}

TEST_F(KeyInput, NextWordAndCommandWords) {
    support::pstr<255> text = "1;2 3";
    EXPECT_EQ(next_word(text), "1");
    EXPECT_EQ(next_word(text), "2");
    EXPECT_EQ(next_word(text), "3");
    EXPECT_EQ(next_word(text), "");
    text = "A,,B";
    EXPECT_EQ(next_word(text), "A");
    EXPECT_EQ(next_word(text), "");
    EXPECT_EQ(next_word(text), "B");
    text = std::string(200, 'w');
    EXPECT_EQ(next_word(text).size(), 128u);

    caller::input_line = "  door 5 ; x";
    std::vector<std::string> words;
    for (int i = 0; i < 4; ++i) {
        take_command_word();
        words.push_back(caller::command_word.str());
    }
    EXPECT_EQ(words, (std::vector<std::string>{"door", "5", "", "x"}));
    caller::input_line = "DOOR5 7";
    line_count = 1000;
    take_command_word();
    EXPECT_EQ(caller::command_number, 5);
    EXPECT_EQ(line_count, 1);  // a stopped display is forgotten at the next command
    push_back_word();
    EXPECT_EQ(caller::input_line, "DOOR5 7");
}

// The waits record when the output path rang the bell.
std::vector<std::int64_t> bell_seconds;
std::int64_t wait_started = 0;
std::size_t bells_seen = 0;
void note_bells() {
    std::size_t bells = 0;
    for (char c : current_line.view()) bells += c == '\a';
    if (bells > bells_seen)
        bell_seconds.push_back((platform::monotonic_ms() - wait_started) / 1000);
    bells_seen = bells;
}

TEST_F(KeyInput, KeyboardTimeOutBeepsThenExpires) {
    caller::keyboard_timeout = 3;
    platform::add_flush_hook(note_bells);
    bell_seconds.clear();
    bells_seen = 0;
    wait_started = platform::monotonic_ms();
    fixtures::typed_keys keys;
    EXPECT_EQ(get_key(), lost_key);
    platform::remove_wait_sources();
    EXPECT_EQ(bell_seconds, (std::vector<std::int64_t>{115, 118, 122, 150, 175, 178}));
    EXPECT_EQ((platform::monotonic_ms() - wait_started) / 1000, 180);
    EXPECT_TRUE(caller::end_requested);
    EXPECT_NE(keys.shown().find("Keyboard Time Expired!"), std::string::npos);
}

TEST_F(KeyInput, KeyboardTimeOutRestartsAtMidnight) {
    platform::use_test_clock(2026, 12, 21, 23, 59, 0);
    fixtures::start_visit(600);
    caller::keyboard_timeout = 3;
    std::int64_t started = platform::monotonic_ms();
    EXPECT_EQ(get_key(), lost_key);
    EXPECT_EQ((platform::monotonic_ms() - started) / 1000, 60 + 180);
}

// Ends the visit from a wait once 1000 seconds have passed.
void end_after_1000_seconds() {
    if (platform::monotonic_ms() - wait_started >= 1000 * 1000) caller::end_requested = true;
}

TEST_F(KeyInput, NoTimeOutWithoutALimit) {
    caller::keyboard_timeout = 0;
    platform::add_flush_hook(end_after_1000_seconds);
    wait_started = platform::monotonic_ms();
    fixtures::typed_keys keys;
    EXPECT_EQ(get_key(), lost_key);
    platform::remove_wait_sources();
    EXPECT_GE(platform::monotonic_ms() - wait_started, 1000 * 1000);
    EXPECT_EQ(keys.shown().find("Keyboard Time Expired!"), std::string::npos);
}

}  // namespace
