// The key wait and the line editor.
#include <gtest/gtest.h>

#include "platform/line/line_charset.h"

#include <algorithm>
#include <vector>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "comm/uart_driver.h"
#include "fixtures/caller_line.h"
#include "fixtures/module_state.h"
#include "fixtures/rendered_screen.h"
#include "fixtures/terminal_screen.h"
#include "fixtures/typed_keys.h"
#include "platform/line/telnet_codec.h"
#include "platform/os/clock.h"
#include "platform/os/waits.h"
#include "term/hooks.h"
#include "term/key_input.h"
#include "term/output.h"

using namespace term;

namespace {

// Each test starts from reset modules with a visit already running, so it sets only the state it
// is about. Putting the real clock back afterwards keeps a test's clock setting out of the next
// test.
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
    // A tab fills up to the next multiple of four: at column 0 it gives four blanks, after "abc"
    // just one, after "ab" two. A key refused by a full buffer rings the bell, then shows one 18h
    // and wipes it with backspace, blank, backspace. With the echo off a dot stands for each
    // character, the blanks of a tab included. The filtered case takes bytes at the edges of the
    // refused ranges: A8h is dropped while A9h stays, and F7h stays between E0h and FBh, which are
    // dropped.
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
    // One key source serves all the cases, so a key left unread by one case would turn up in the
    // next. shown() hands back only what was output since the last call, which is why each case
    // can compare it whole.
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
    // After CR LF the first edit returns at the CR, and the LF is met only by the next edit, which
    // has to skip it instead of returning an empty line. An LF not preceded by a CR is an Enter of
    // its own, so "\n\n" holds an empty line between its two Enters.
    const enter_case cases[] = {
        {"ab\n", {"ab"}},
        {"ab\r\ncd\r\n", {"ab", "cd"}},  // the LF of CR LF is no second Enter
        {"ab\n\ncd\n", {"ab", "", "cd"}},
        {"a\n\rb\r", {"a", "", "b"}},  // LF CR is two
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
        // Reading past the typed keys ends the visit, so a clear flag shows that the lines came
        // from real Enters and not from running out of input.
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
    // The typed "ab" is given up and the single byte E3h takes its place. E3h is 227, inside the
    // refused range 224 to 246, so a caller can't type it as an answer while the filter is on.
    EXPECT_EQ(buffer, "\xE3");
    EXPECT_EQ(current_line, "Prompt: ab");  // not extended by the editor
}

TEST_F(KeyInput, CtrlKRedrawsThePrompt) {
    fixtures::typed_keys keys;
    output_text("Prompt: ");
    // Drops the prompt's first output, so that the later check sees just the echo and the redraw.
    keys.shown();
    // The literal is split because a hex escape takes every hex digit after it: written together,
    // the b would become part of the escape.
    keys.type(
        "a\x0b"
        "b\r");
    support::pstr<255> buffer;
    edit_line(buffer, 255, true);
    EXPECT_EQ(buffer, "ab");
    EXPECT_EQ(keys.shown(), "a^K\r\n\rPrompt: ab");
    // The redraw starts the line anew, so the prompt and the "a" stand in it once, not twice.
    EXPECT_EQ(current_line, "Prompt: ab");
}

// The z is typed before local_keys is filled and still comes last: get_key() empties local_keys,
// front first, before it takes a key from elsewhere.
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
    // The letters come as the caller typed them on a UTF-8 line, not from the sysop's
    // keyboard, not on a CP437 line.
    struct letter_case {
        bool remote;
        platform::charset charset;
        bool passes;
    };
    for (const letter_case c : {letter_case{true, platform::charset::utf8, true},
                                {false, platform::charset::utf8, false},
                                {true, platform::charset::cp437, false}}) {
        last_key_remote = c.remote;
        platform::line_charset = c.charset;
        for (int ch : {128, 130, 164, 168})  // Ç é ñ ¿
            EXPECT_EQ(filter_char(static_cast<std::uint8_t>(ch)), c.passes ? ch : 0) << ch;
        EXPECT_EQ(filter_char(224), 0);  // Greek and signs stay filtered
    }
    platform::line_charset = platform::charset::cp437;
    last_key_remote = false;
    caller::pass_all_chars = true;
    EXPECT_EQ(filter_char(0x80), 0x80);
}

// next_word() cuts the word off the front of its argument together with one separator: blank,
// comma or semicolon. Two separators in a row therefore give an empty word, and an empty text
// gives "" again.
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
    // A word is cut at 128 characters, however long the run without a separator is.
    EXPECT_EQ(next_word(text).size(), 128u);

    // Leading blanks are skipped, but a semicolon still ends an empty word. After "door" and "5"
    // the line is "; x", which gives "" and leaves " x", and that gives "x".
    caller::input_line = "  door 5 ; x";
    std::vector<std::string> words;
    for (int i = 0; i < 4; ++i) {
        take_command_word();
        words.push_back(caller::command_word.str());
    }
    EXPECT_EQ(words, (std::vector<std::string>{"door", "5", "", "x"}));
    caller::input_line = "DOOR5 7";
    line_count = line_count_stopped;
    take_command_word();
    // The number is taken from the digits within the word, not from the 7 that follows as a word
    // of its own.
    EXPECT_EQ(caller::command_number, 5);
    EXPECT_EQ(line_count, 1);  // a stopped display is forgotten at the next command
    // Puts the word back in front with its separator, so the input line reads as it did before it
    // was taken.
    push_back_word();
    EXPECT_EQ(caller::input_line, "DOOR5 7");
}

// The waits record when the output path rang the bell.
std::vector<std::int64_t> bell_seconds;
// Both flush hooks below measure from this moment, so a test has to set it before it starts its
// wait.
std::int64_t wait_started = 0;
std::size_t bells_seen = 0;
// Runs as a flush hook during the wait and finds a new bell by counting the bells in current_line.
// Two bells that arrive between two calls make one entry.
void note_bells() {
    std::size_t bells = 0;
    for (char c : current_line.view()) bells += c == '\a';
    if (bells > bells_seen)
        bell_seconds.push_back((platform::monotonic_ms() - wait_started) / 1000);
    // Stored even when the count has fallen, so that a bell on a newly started line is noticed
    // again.
    bells_seen = bells;
}

// A limit of 3 means 180 seconds without a key. The bells come in two groups of three, the first
// from 65 seconds before the end (115), the second from 30 seconds before it (150).
TEST_F(KeyInput, KeyboardTimeOutBeepsThenExpires) {
    caller::keyboard_timeout = 3;
    platform::add_flush_hook(note_bells);
    bell_seconds.clear();
    bells_seen = 0;
    wait_started = platform::monotonic_ms();
    fixtures::typed_keys keys;
    EXPECT_EQ(get_key(), lost_key);
    // The hook comes off before the checks that follow. A failed EXPECT doesn't leave the test, so
    // this line is reached even when get_key() returned something else.
    platform::remove_flush_hook(note_bells);
    EXPECT_EQ(bell_seconds, (std::vector<std::int64_t>{115, 118, 122, 150, 175, 178}));
    EXPECT_EQ((platform::monotonic_ms() - wait_started) / 1000, 180);
    EXPECT_TRUE(caller::end_requested);
    EXPECT_NE(keys.shown().find("Keyboard Time Expired!"), std::string::npos);
}

// The wait starts 60 seconds before midnight, and at midnight the count begins again: 60 seconds
// and then the full 180, 240 in all.
TEST_F(KeyInput, KeyboardTimeOutRestartsAtMidnight) {
    platform::use_test_clock(2026, 12, 21, 23, 59, 0);
    // The visit is started again after the clock was set, so that it begins at the new time and
    // not at the one SetUp() had.
    fixtures::start_visit(600);
    caller::keyboard_timeout = 3;
    std::int64_t started = platform::monotonic_ms();
    EXPECT_EQ(get_key(), lost_key);
    EXPECT_EQ((platform::monotonic_ms() - started) / 1000, 60 + 180);
}

// Ends the visit from a wait once 1000 seconds have passed.
void end_after_1000_seconds() {
    // With the time-out off and no key typed, this hook is what ends the wait. 1000 * 1000 is 1000
    // seconds in milliseconds.
    if (platform::monotonic_ms() - wait_started >= 1000 * 1000) caller::end_requested = true;
}

TEST_F(KeyInput, NoTimeOutWithoutALimit) {
    caller::keyboard_timeout = 0;
    platform::add_flush_hook(end_after_1000_seconds);
    wait_started = platform::monotonic_ms();
    fixtures::typed_keys keys;
    EXPECT_EQ(get_key(), lost_key);
    platform::remove_flush_hook(end_after_1000_seconds);
    EXPECT_GE(platform::monotonic_ms() - wait_started, 1000 * 1000);
    EXPECT_EQ(keys.shown().find("Keyboard Time Expired!"), std::string::npos);
}

// Counted by the waits and by the status rows.
int waits_seen = 0, status_redraws = 0;

// An idle prompt sleeps until its next work: the status rows at the marks of each minute of
// waiting, the turn of the minute (when the time limit may run out), nothing in between.
TEST_F(KeyInput, IdlePromptWakesForTheMarksAndTheTimeLimitOnly) {
    fixtures::start_visit(3);
    caller::exit_mode = '-';  // the time limit ends the visit
    caller::keyboard_timeout = 0;
    waits_seen = status_redraws = 0;
    void (*const count_wait)() = [] { ++waits_seen; };
    platform::add_flush_hook(count_wait);
    status_rows_hook = [](bool due) { status_redraws += due; };
    wait_started = platform::monotonic_ms();
    fixtures::typed_keys keys;
    EXPECT_EQ(get_key(), lost_key);
    platform::remove_flush_hook(count_wait);
    EXPECT_EQ(platform::monotonic_ms() - wait_started, 180 * 1000);  // the limit's minute
    EXPECT_NE(keys.shown().find("Time Limit Exceeded!"), std::string::npos);
    EXPECT_EQ(status_redraws, 3 * 4);  // seconds 2, 30, 55 and 58 of each minute
    EXPECT_LE(waits_seen, 3 * 5);      // those, and the turn of each minute
}

// Keys from a caller's terminal, through the line and the driver, into the editor; what
// the caller's terminal (libvterm) and the local screen show of it.
class CallerEditing : public KeyInput {
  protected:
    // The base setup resets the modules, so it has to run before the port and mode are set. The
    // prompt goes out after com_start() and thus reaches the caller too; it is still on the line
    // when the first edit() collects its output.
    void SetUp() override {
        KeyInput::SetUp();
        caller::local_mode = false;
        caller::com_port = 1;
        comm::bios_mode = false;
        comm::com_start();
        output_text("Prompt: ");
    }
    void TearDown() override {
        comm::init_com();
        KeyInput::TearDown();
    }
    // Edits with the keys the caller typed; the caller's screen takes what came back.
    support::pstr<255> edit(std::string_view keys) {
        // All the keys are on the line before the editor starts, so they must include the Enter
        // that ends the edit. received() empties the line, which leaves wire with the output since
        // the last time it was called.
        line.send(keys);
        support::pstr<255> buffer;
        edit_line(buffer, 255, true);
        wire = line.received();
        screen.feed(wire);
        return buffer;
    }
    // The rows the caller sees equal those of the local screen.
    void expect_same_screens() {
        const fixtures::terminal_screen& local = console.now();
        // Four rows hold the longest line: the 8 characters of the prompt and 255 typed make 263,
        // and a row takes 79.
        for (int row = 1; row <= 4; ++row)
            EXPECT_EQ(screen.row_text(row), local.row_text(row)) << row;
        EXPECT_EQ(screen.cursor_col(), local.cursor_col());
        EXPECT_EQ(screen.cursor_row(), local.cursor_row());
    }

    fixtures::caller_line line;
    std::string wire;  // what the caller received while editing
    fixtures::terminal_screen screen{25, 80};
    fixtures::rendered_screen console;
};

namespace caller_key {
// Both forms of a cursor key are here, ESC [ and ESC O, since terminals send one or the other
// depending on their mode.
constexpr std::string_view home = "\x1b[H", home_vt = "\x1b[1~", end = "\x1b[F", left = "\x1b[D",
                           right = "\x1bOC", up = "\x1b[A", down = "\x1bOB", del = "\x1b[3~",
                           f1 = "\x1bOP", page_up = "\x1b[5~", report = "\x1b[12;40R";
}

std::string repeat(std::string_view key, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += key;
    return s;
}

// Joins the parts and adds the Enter that ends the edit. The views may point to temporaries such
// as the result of repeat(), which live until the call is over; the returned string is a copy.
std::string keys(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts) s += p;
    return s + "\r";
}

TEST_F(CallerEditing, CursorKeysMoveWithinTheLineAndOtherKeysDoNothing) {
    using namespace caller_key;
    struct edit_case {
        const char* what;
        std::string keys;
        std::string buffer;
    };
    // In the Esc case the d can't continue a sequence, so the ESC before it counts as the Esc key
    // and the d is typed into the emptied line. Its literal is split because d is a hex digit. The
    // control key case flashes in the middle of the line, where the characters under the flash
    // have to be drawn again.
    const edit_case cases[] = {
        {"left, then typing goes in", keys({"ac", left, "b"}), "abc"},
        {"home", keys({"bc", home, "a"}), "abc"},
        {"home as VT220 sends it", keys({"12", home_vt, "3"}), "312"},
        {"end", keys({"ab", home, end, "c"}), "abc"},
        {"right", keys({"ac", home, right, "b"}), "abc"},
        {"delete under the cursor", keys({"abxc", left, left, del}), "abc"},
        {"delete at the end", keys({"abc", del}), "abc"},
        {"backspace in the middle", keys({"abxc", left, "\x7f"}), "abc"},
        {"left at the start stays", keys({"a", home, left, left, "b"}), "ba"},
        {"right at the end stays", keys({"a", right, "b"}), "ab"},
        {"Esc in the middle erases all",
         keys({"abc", left,
               "\x1b"
               "d"}),
         "d"},
        {"up, down, F1, PgUp do nothing", keys({"a", up, down, f1, page_up, "b"}), "ab"},
        {"a cursor report is no input", keys({"a", report, "b"}), "ab"},
        {"a control key flashes and leaves the line", keys({"abc", left, left, "\x03"}), "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(edit(c.keys), c.buffer);
        // The line as typed, the cursor after it (Enter went to its end) on both screens.
        EXPECT_EQ(screen.row_text(1), "Prompt: " + c.buffer);
        // The prompt takes columns 1 to 8, so the cursor is in column 9 plus the length of the
        // buffer: 12 after "abc".
        EXPECT_EQ(screen.cursor_col(), 9 + static_cast<int>(c.buffer.size()));
        expect_same_screens();
        output_text(
            "\r\x1b[K"
            "Prompt: ");
        // Takes the new prompt off the line at once, so that the next wire holds just the editing.
        screen.feed(line.received());
    }
}

TEST_F(CallerEditing, WrappedLineIsEditedAndErasedOnEveryRow) {
    using namespace caller_key;
    // "Prompt: " and 71 characters fill the first row to column 79, the rest goes below.
    const std::string typed = std::string(71, 'x') + std::string(29, 'y');
    struct wrap_case {
        const char* what;
        std::string keys;
        std::string buffer;
    };
    // Of the 100 characters, 71 stand on the first row. 31 backspaces or lefts lead to index 69,
    // two characters back on the first row; 72 rights from the start lead to index 72, the second
    // character of the second row. So each of these crosses the row end.
    const wrap_case cases[] = {
        {"Esc", keys({typed, "\x1b"}), ""},
        {"backspaces back over the row end", keys({typed, std::string(31, '\b')}),
         std::string(69, 'x')},
        {"typing at the start pushes the rest along", keys({typed, home, "ab"}), "ab" + typed},
        {"deleting at the start pulls it back", keys({typed, home, del, del}), typed.substr(2)},
        {"left across the row end", keys({typed, repeat(left, 31), "z"}),
         typed.substr(0, 69) + "z" + typed.substr(69)},
        {"right across the row end", keys({typed, home, repeat(right, 72), "z"}),
         typed.substr(0, 72) + "z" + typed.substr(72)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::pstr<255> buffer = edit(c.keys);
        EXPECT_EQ(buffer, c.buffer);
        std::string shown = "Prompt: " + c.buffer;
        // row_text() leaves off trailing blanks, so the bare prompt reads "Prompt:".
        EXPECT_EQ(screen.row_text(1), c.buffer.empty() ? "Prompt:" : shown.substr(0, 79));
        // The length is checked first because substr(79) throws on a shorter string.
        EXPECT_EQ(screen.row_text(2), shown.size() > 79 ? shown.substr(79) : "");
        EXPECT_EQ(screen.row_text(3), "");
        expect_same_screens();
        // A fresh prompt on a clear screen for the next case.
        output_text(
            "\x1b[2J\x1b[1;1H"
            "Prompt: ");
        screen.feed(line.received());
    }
}

TEST_F(CallerEditing, AnsweredPromptIsErasedOnEveryRowItTook) {
    caller::graphics_on = true;
    // 71 characters fill the first row, 79 more the second, 10 the third; 71 alone move
    // the cursor onto a second row that holds nothing yet.
    for (int length : {10, 71, 160}) {
        SCOPED_TRACE(length);
        support::pstr<255> answer = edit(std::string(static_cast<std::size_t>(length), 'a') + "\r");
        // edited_rows_above is what the edit just finished has left behind, so it has to be used
        // before another edit runs. The length alone wouldn't tell where the prompt began.
        erase_prompt_line(static_cast<int>(answer.size()), edited_rows_above);
        screen.feed(line.received());
        for (int row = 1; row <= 3; ++row) EXPECT_EQ(screen.row_text(row), "") << row;
        EXPECT_EQ(screen.cursor_row(), 1);
        EXPECT_EQ(screen.cursor_col(), 1);
        expect_same_screens();
        output_text("Prompt: ");
        screen.feed(line.received());
    }
}

TEST_F(CallerEditing, CtrlCAndA256thKeyLeaveThePromptAsItWas) {
    std::string full(255, 'k');
    // The 255 k fill the buffer, so the z is the 256th key. The first Ctrl-C comes after 150 of
    // them, the second when the line is full.
    support::pstr<255> buffer = edit(full.substr(0, 150) + "\x03" + full.substr(150) + "z\x03\r");
    EXPECT_EQ(buffer, full);
    const std::string shown = "Prompt: " + full;
    // The 263 characters make three rows of 79 and a last one of 26.
    for (int row = 1; row <= 4; ++row)
        EXPECT_EQ(screen.row_text(row), shown.substr(79 * static_cast<std::size_t>(row - 1), 79))
            << row;
    // The arrows went to the caller as carets, and no CAN that a terminal would swallow.
    EXPECT_EQ(wire.find('\x18'), std::string::npos);
    EXPECT_EQ(std::count(wire.begin(), wire.end(), '^'), 4);
}

TEST_F(CallerEditing, NoEchoToACallerWhoseTerminalEchoes) {
    using namespace caller_key;
    platform::telnet_peer_echoes = true;  // it said DONT ECHO
    // Left and backspace remove the a, which leaves the cursor before the b; Ctrl-C changes
    // nothing, and the c goes in there: "cb".
    EXPECT_EQ(edit(keys({"ab", left, "\x7f", "\x03", "c"})), "cb");
    // The prompt is in here because SetUp() sent it and this edit is the first to empty the line.
    EXPECT_EQ(wire, "Prompt: ");                         // neither the echo nor the editing
    EXPECT_EQ(console.now().row_text(1), "Prompt: cb");  // the sysop still sees it all
    platform::telnet_peer_echoes = false;                // DO ECHO again
    EXPECT_EQ(edit("d\r"), "d");
    EXPECT_EQ(wire, "d");
}

// A caller on a UTF-8 terminal: its characters arrive as one to four bytes each.
class CallerEditingUtf8 : public CallerEditing {
  protected:
    void SetUp() override {
        ::setenv("PORTICO_CHARSET", "utf8", 1);
        // The variable is set before the base setup, so it is already there when the modules are
        // reset and the port starts.
        CallerEditing::SetUp();
    }
    void TearDown() override {
        CallerEditing::TearDown();
        ::unsetenv("PORTICO_CHARSET");
    }
};

TEST_F(CallerEditingUtf8, CharactersCountOnceWhateverTheirBytes) {
    using namespace caller_key;
    struct utf8_case {
        const char* what;
        std::string keys;
        std::string buffer;  // CP437
        std::string shown;   // on the caller's screen, after the prompt
    };
    const utf8_case cases[] = {
        {"one half, two bytes", keys({"a\u00bd"}), "a\xab", "a\u00bd"},
        {"backspace over it", keys({"a\u00bd\x7f"}), "a", "a"},
        {"left over it, then typing", keys({"\u00bd\u2591", left, left, "x"}), "x\xab\xb0",
         "x\u00bd\u2591"},
        {"delete under it", keys({"\u2554b", home, del}), "b", "b"},
        {"not in the code page, four bytes", keys({"\U0001F600a"}), "a", "a"},
        {"cut short: the next key stays",
         keys({"\xe2\x95"
               "b"}),
         "b", "b"},
        {"a letter of the code page", keys({"\u00e9z"}), "\x82z", "\u00e9z"},
        {"a Greek one filtered like any typed key", keys({"\u03b1z"}), "z", "z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(edit(c.keys), c.buffer);
        EXPECT_EQ(screen.row_text(1), "Prompt: " + c.shown);
        output_text(
            "\r\x1b[K"
            "Prompt: ");
        screen.feed(line.received());
    }
}

TEST_F(CallerEditingUtf8, FlashedArrowIsTheArrowItself) {
    EXPECT_EQ(edit("ab\x03\r"), "ab");
    EXPECT_EQ(screen.row_text(1), "Prompt: ab");
    // On a UTF-8 terminal 18h can go out as the arrow it shows in CP437, so no caret has to stand
    // in for it. The three backspaces lead back over the three arrows, each one column wide.
    EXPECT_NE(wire.find("\u2191\u2191\u2191\b\b\b"), std::string::npos);
    EXPECT_EQ(wire.find('^'), std::string::npos);
}

}  // namespace
