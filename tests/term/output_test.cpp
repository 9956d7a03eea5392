// The output path: what reaches the caller's copies, the line being written, the colour
// builders, the abort, the printer and the caller log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "comm/uart_driver.h"
#include "fixtures/caller_line.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "platform/line/telnet_codec.h"
#include "platform/os/clock.h"
#include "support/capture.h"
#include "support/log_output.h"
#include "term/local_screen.h"
#include "term/output.h"

using namespace term;

namespace {

class Output : public testing::Test {
  protected:
    void SetUp() override {
        fixtures::reset_modules();
        // The capture file gets every output text: it shows what the path passed on.
        support::capture_path = dir.at("capture.out");
        support::open_capture();
        support::debug_trace = false;  // no file-lookup traces among the output
        ASSERT_TRUE(support::capture_open);
    }
    // The capture file is closed here, while the directory that holds it still exists; dir is
    // destroyed only after TearDown.
    void TearDown() override {
        support::close_capture();
        platform::use_real_clock();
    }
    // Returns what was captured since the previous call. The file is closed so that its text is
    // complete on disk, then removed and opened anew. Tests also call it without using the result,
    // to drop output they don't want to compare.
    std::string captured() {
        support::close_capture();
        std::string text = dir.read("capture.out");
        std::remove(dir.at("capture.out").c_str());
        support::open_capture();
        support::debug_trace = false;  // no file-lookup traces among the output
        return text;
    }

    fixtures::temp_dir dir;
};

// The line holds only what was written since the last line break or leading CR. The text "\rfresh"
// is not recorded at all, though the capture has it. Of 300 characters 255 come through, in the
// capture too, so the text itself is cut and not just the line.
TEST_F(Output, CurrentLineFollowsTheScreenLine) {
    output_text("Enter the ");
    output_text("door: ");
    EXPECT_EQ(current_line, "Enter the door: ");
    new_line();
    EXPECT_EQ(current_line, "\n");
    EXPECT_EQ(line_count, 1);
    output_text("\rfresh");
    EXPECT_EQ(current_line, "");  // a text that begins with CR starts the line afresh
    output_text(std::string(300, 'x'));
    EXPECT_EQ(current_line.size(), 255u);
    EXPECT_EQ(captured(), "Enter the door: \r\n\rfresh" + std::string(255, 'x'));
}

// Many terminals leave the cursor where it is on ESC[2J, so ESC[H is added after each clear on the
// caller's line, also when several stand in one text. ESC[2K and ESC[2A begin alike and must not
// set it off.
TEST_F(Output, ClearScreenHomesTheCallersCursor) {
    fixtures::caller_line line;
    caller::local_mode = false;
    caller::com_port = 1;
    comm::bios_mode = false;
    comm::com_start();
    struct clear_case {
        std::string text;
        std::string received;
    };
    const clear_case cases[] = {
        {"\x1b[2J", "\x1b[2J\x1b[H"},
        {"a\x1b[2Jb\x1b[2J", "a\x1b[2J\x1b[Hb\x1b[2J\x1b[H"},
        {"\x1b[2K\x1b[J\x1b[2A", "\x1b[2K\x1b[J\x1b[2A"},  // other sequences as they are
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        output_text(c.text);
        EXPECT_EQ(line.received(), c.received);
        EXPECT_EQ(captured(), c.text);  // the capture file has what the program wrote
    }
    ansi_clear_screen();
    EXPECT_EQ(line.received(), "\x1b[2J\x1b[H");
    comm::init_com();
}

TEST_F(Output, BellReachesTheCallerButNotTheLineWhenTheAlarmIsOff) {
    caller::pcbsys.caller_alarm_flag = {' ', '0'};
    output_text("\aRing");
    EXPECT_EQ(current_line, "Ring");
    caller::pcbsys.caller_alarm_flag = {'-', '1'};
    output_text("\aAgain");
    EXPECT_EQ(current_line, "Ring\aAgain");
    EXPECT_EQ(captured(), "\aRing\aAgain");  // the capture file keeps both bells
}

TEST_F(Output, DisplayFlagOffStillFeedsTheLineAndCapture) {
    caller::pcbsys.display_flag = {' ', '0'};
    output_text("hidden");
    EXPECT_EQ(current_line, "hidden");
    EXPECT_EQ(captured(), "hidden");
}

// An abort also drops stacked commands and typed-ahead keys, so that they don't answer the next
// prompt. The count then stays at or above line_count_aborted while output goes on, and "^K"
// appears once however many texts follow.
TEST_F(Output, CtrlKShowsCaretKOnceAndKeepsTheAbort) {
    caller::input_line = "STACKED";
    local_keys = "abc";
    abort_output();
    EXPECT_EQ(line_count, line_count_ctrl_k);
    EXPECT_TRUE(caller::input_line.empty());
    EXPECT_TRUE(local_keys.empty());
    output_text("next");
    EXPECT_GE(line_count, line_count_aborted);
    output_text("more");
    EXPECT_GE(line_count, line_count_aborted);
    EXPECT_EQ(captured(), "^K\r\nnextmore");
    cancel_display();
    EXPECT_EQ(line_count, line_count_aborted);
}

TEST_F(Output, ColourBuildersNeedGraphics) {
    caller::graphics_on = false;
    EXPECT_EQ(color_red(), "");
    EXPECT_EQ(current_color, "");
    // The arguments are column, then row, but the sequence carries the row first: (10, 5) becomes
    // 5;10.
    ansi_position(10, 5);
    EXPECT_EQ(captured(), "\x1b[5;10f");  // positions are sent regardless
    caller::graphics_on = true;
    struct colour_case {
        std::string (*build)();
        std::string_view sequence;
    };
    const colour_case cases[] = {{color_red, "\x1b[0;1;31m"},     {color_green, "\x1b[0;1;32m"},
                                 {color_yellow, "\x1b[0;1;33m"},  {color_blue, "\x1b[0;1;34m"},
                                 {color_magenta, "\x1b[0;1;35m"}, {color_cyan, "\x1b[0;1;36m"},
                                 {color_white, "\x1b[0;1;37m"},   {color_gray, "\x1b[0m"}};
    // The builders return the sequence and note it in current_color without sending it, which is
    // why the capture below holds the default colour alone.
    for (const auto& c : cases) {
        EXPECT_EQ(c.build(), c.sequence);
        EXPECT_EQ(current_color, c.sequence);
    }
    caller::color_number_table[0] = "0;1;37";
    output_default_color();
    EXPECT_EQ(captured(), "\x1b[0;1;37m");
}

// The first hex digit is the background, the second the foreground, in PC colour order. 4E is red
// (41) under bright yellow (1;33); in 8F the high bit of the background digit means blink (5).
// White on black is what the reset gives, so 07 needs no more than ESC[0m. Lower-case, non-hex or
// missing digits give an empty string.
TEST_F(Output, XCodeSequences) {
    caller::graphics_on = true;
    struct x_case {
        std::string_view code;
        std::string_view sequence;
    };
    constexpr x_case cases[] = {{"@X1F", "\x1b[0;1;44m"},
                                {"@X07", "\x1b[0m"},
                                {"@X4E", "\x1b[0;1;33;41m"},
                                {"@X8F", "\x1b[0;1;5m"},
                                {"@X1f", ""},
                                {"@XGG", ""},
                                {"@X0G", ""},
                                {"@X", ""}};
    for (const auto& c : cases) EXPECT_EQ(x_code_sequence(c.code), c.sequence) << c.code;
    caller::graphics_on = false;
    EXPECT_EQ(x_code_sequence("@X1F"), "");
}

TEST_F(Output, XCodeZeroZeroSavesTheAttributeAndFFRestoresIt) {
    caller::graphics_on = true;
    saved_attr = 0;
    EXPECT_EQ(x_code_sequence("@X00"), "");
    // 9Eh splits into blink (80h), background 1 (blue, 44) and foreground Eh (bright yellow,
    // 1;33).
    saved_attr = 0x9E;  // blinking yellow on blue, as if saved from the screen
    EXPECT_EQ(x_code_sequence("@XFF"), "\x1b[0;1;33;5;44m");
}

TEST_F(Output, ErasePromptLine) {
    caller::graphics_on = false;
    output_text("Prompt: ");
    captured();
    // Without graphics the line is overwritten with spaces: 8 for the prompt in current_line plus
    // the 3 passed for the answer make 11. The argument is therefore only what current_line does
    // not hold.
    erase_prompt_line(3);
    EXPECT_EQ(captured(), "\r" + std::string(11, ' ') + "\r");
    output_text(std::string(250, 'p'));
    captured();
    erase_prompt_line(100);
    EXPECT_EQ(captured(), "\r" + std::string(255, ' ') + "\r");  // never more than 255
    // With graphics ESC[K does the erasing whatever the length, and the default colour follows.
    caller::graphics_on = true;
    erase_prompt_line(0);
    EXPECT_EQ(captured(), "\r\x1b[K\x1b[0m");
}

// A prompt wider than the caller's window took more rows there than on the screen: the
// caller's erase goes up over them, the screen's over its own.
TEST_F(Output, ErasedPromptGoesUpTheRowsTheCallersWindowTook) {
    fixtures::caller_line line;
    caller::local_mode = false;
    caller::com_port = 1;
    comm::bios_mode = false;
    comm::com_start();
    caller::graphics_on = true;
    struct erase_case {
        int columns;
        int shown;       // characters of the line
        int rows_above;  // on the screen
        int callers_rows_above;
    };
    // Each screen row of 79 characters wraps by itself in the caller's window. At 40 columns, 200
    // characters are rows of 79, 79 and 42, which take 2 + 2 + 2 = 6 rows there, so 5 lie above
    // the last. Exactly 40 characters still fit one row. With 0 columns the width is unknown and
    // the screen's own count is used.
    const erase_case cases[] = {{40, 55, 0, 1}, {40, 40, 0, 0}, {40, 41, 0, 1}, {0, 55, 0, 0},
                                {80, 55, 0, 0}, {20, 5, 0, 0},  {40, 89, 1, 2}, {40, 200, 2, 5}};
    // Then the default colour, whose reset names the colours on the caller's line.
    const auto ups = [](int n, std::string_view colour) {
        std::string e = "\r\x1b[K";
        for (int i = 0; i < n; ++i) e += "\x1b[A\x1b[K";
        return e + std::string(colour);
    };
    for (const erase_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " " << c.shown << " " << c.rows_above);
        platform::caller_window.columns = c.columns;
        // Starts current_line afresh, so that the prompt of the case before is not counted.
        output_char('\r');
        // The colour sequence takes no room on the screen and must not count: with its 7
        // characters the case of 40 would seem to wrap.
        output_text("\x1b[1;33m" +
                    std::string(static_cast<std::size_t>(std::min(c.shown, 200)), 'p'));
        // Both copies are emptied here so that the comparisons below see the erase alone.
        line.received();
        captured();
        erase_prompt_line(0, c.rows_above);
        EXPECT_EQ(captured(), ups(c.rows_above, "\x1b[0m"));
        EXPECT_EQ(line.received(), ups(c.callers_rows_above, "\x1b[0;37;40m"));
    }
    platform::caller_window = {};
    comm::init_com();
}

TEST_F(Output, SpacesAndBeep) {
    output_spaces(0);
    output_spaces(3);
    beep();
    EXPECT_EQ(captured(), "   \a");
}

// While printer_echo is on, output_text also goes to the printer. print_text cuts its text at 128
// characters. After a time-out both the echo and the printer flag are off, so later output does
// not wait for the device again.
TEST_F(Output, PrinterGetsEchoAndTimesOut) {
    ::setenv("LPT1", dir.at("printer.out").c_str(), 1);
    caller::printer_port = 1;
    printer_echo = true;
    output_text("to paper");
    print_text(std::string(200, 'p'));
    EXPECT_EQ(dir.read("printer.out"), "to paper" + std::string(128, 'p'));
    ::unsetenv("LPT1");
    // No device behind the second printer: it times out and printing stops.
    caller::printer_port = 2;
    caller::pcbsys.printer_flag = {'-', '1'};
    print_text("lost");
    EXPECT_FALSE(printer_echo);
    EXPECT_EQ(std::string(caller::pcbsys.printer_flag.data(), 2), " 0");
}

// An entry is padded or cut to 62 characters before its CR LF. show_and_log indents the logged
// text by 6 spaces, so "Carrier Lost ..." takes 6 + 16 and is padded with 40 more. The copy shown
// to the caller has neither indent nor padding.
TEST_F(Output, LogLinesAre62CharactersAndACrLf) {
    support::savestr(caller::caller_log, dir.at("CALLER"));
    log_line("short");
    log_line(std::string(70, 'L'));
    show_and_log("Carrier Lost ...", false);
    EXPECT_EQ(dir.read("CALLER"), "short" + std::string(57, ' ') + "\r\n" + std::string(62, 'L') +
                                      "\r\n      Carrier Lost ..." + std::string(40, ' ') + "\r\n");
    EXPECT_EQ(captured(), "");  // nothing shown
    show_and_log("Time Limit Exceeded!", true);
    EXPECT_EQ(captured(), "Time Limit Exceeded!\r\n");
}

TEST_F(Output, NoCallerLogWhenNoneIsNamed) {
    support::savestr(caller::caller_log, "");
    log_line("nowhere");
    // A log that can't be opened must not stop the program, and the directories missing from its
    // path are not created.
    support::savestr(caller::caller_log, dir.at("no/such/dir/CALLER"));
    // Standard output is caught and thrown away, which keeps anything printed about the failure
    // out of the test's own output.
    testing::internal::CaptureStdout();
    log_line("nowhere");
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(dir.exists("no"));
}

}  // namespace
