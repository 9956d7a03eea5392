// Prompts, the non-stop suffix and the "More:" page pause.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "fixtures/typed_keys.h"
#include "platform/line/telnet_codec.h"
#include "platform/os/clock.h"
#include "term/local_screen.h"
#include "term/output.h"
#include "term/prompts.h"
#include "term/visit_warnings.h"

using namespace term;
using caller::input_line;

namespace {

class Prompts : public testing::Test {
  protected:
    void SetUp() override {
        fixtures::reset_modules();
        fixtures::start_visit(600);
        caller::user.page_length = 10;
        typed.emplace();
    }
    void TearDown() override {
        typed.reset();
        platform::use_real_clock();
    }

    std::optional<fixtures::typed_keys> typed;  // after the modules' reset, which closes files
    fixtures::typed_keys& keys = *typed;
};

int count(const std::string& text, std::string_view needle) {
    int n = 0;
    for (std::size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1))
        ++n;
    return n;
}

TEST_F(Prompts, NonStopSuffix) {
    struct suffix_case {
        std::string typed;
        std::string line;
        bool non_stop;
    };
    const suffix_case cases[] = {{"3 ns", "3", true},           {"3;NS", "3", true},
                                 {"NS", "NS", false},           {"A NS B", "A NS B", false},
                                 {"door 5 NS", "DOOR 5", true}, {" NS", "", true},
                                 {"3 NS ", "3 NS ", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        line_count = 5;
        keys.type(c.typed + "\r");
        read_input_line();
        EXPECT_EQ(input_line, c.line);
        EXPECT_EQ(line_count == -30000, c.non_stop);
    }
}

TEST_F(Prompts, PromptLookAndErase) {
    caller::graphics_on = false;
    keys.type("yes\r");
    prompt_and_read("Continue?", "(Y/N)");
    EXPECT_EQ(input_line, "YES");
    EXPECT_EQ(line_count, 1);
    // Without graphics the answered prompt is blanked with blanks and carriage returns.
    EXPECT_EQ(keys.shown(), "Continue? (Y/N)yes\r" + std::string(21, ' ') + "\r");
}

TEST_F(Prompts, PressEnterKeepsWhatIsTyped) {
    input_line = "OLD";
    keys.type("g\r");
    press_enter();
    EXPECT_EQ(input_line, "G");  // stacked input for the next prompt
}

TEST_F(Prompts, MoreAnswers) {
    struct more_case {
        std::string typed;
        bool stop;
        std::int16_t line_count;
        std::string input_after;
        int questions;
    };
    const more_case cases[] = {
        {"\r", false, 1, "STACKED", 1},           {"y\r", false, 1, "STACKED", 1},
        {"Yes please\r", false, 1, "STACKED", 1}, {"n\r", true, 1000, "STACKED", 1},
        {"NO\r", true, 1000, "STACKED", 1},       {"ns\r", false, -30000, "STACKED", 1},
        {"?\ry\r", false, 1, "STACKED", 2},       {"f\ry\r", false, 1, "STACKED", 2},
        {"d 3\r", true, 1000, "D 3", 1},          {"n 4\r", true, 1000, "4", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        input_line = "STACKED";
        caller::command_word = "WORD";
        line_count = 11;
        keys.shown();
        keys.type(c.typed);
        EXPECT_EQ(more_check(), c.stop);
        EXPECT_EQ(line_count, c.line_count);
        EXPECT_EQ(input_line, c.input_after);
        EXPECT_EQ(caller::command_word, "WORD");
        EXPECT_EQ(count(keys.shown(), "More:"), c.questions);
    }
}

TEST_F(Prompts, NoPauseBeforeThePageIsFull) {
    struct page_case {
        int page_length;
        std::int16_t line_count;
        bool no_pause;
    };
    const page_case cases[] = {{23, 23, false}, {5, 40, false}, {3, 40, false}, {23, 40, true}};
    for (const auto& c : cases) {
        caller::user.page_length = static_cast<std::uint8_t>(c.page_length);
        caller::no_pause = c.no_pause;
        line_count = c.line_count;
        keys.shown();
        EXPECT_FALSE(more_check());
        EXPECT_EQ(keys.shown(), "");
    }
    caller::no_pause = false;
    caller::user.page_length = 23;
    line_count = 24;  // 23 lines written since the last prompt
    keys.type("\r");
    EXPECT_FALSE(more_check());
    EXPECT_NE(keys.shown().find("More:"), std::string::npos);
}

// A caller who is never paused (a short page, no pausing, or a non-stop answer) is shown
// any number of lines: the count never reads as a stop.
TEST_F(Prompts, UnpausedLinesNeverStop) {
    struct unpaused_case {
        int page_length;
        bool no_pause;
        std::int16_t start;
    };
    constexpr unpaused_case cases[] = {
        {0, false, 1}, {5, false, 1}, {23, true, 1}, {23, false, -30000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page_length);
        caller::user.page_length = static_cast<std::uint8_t>(c.page_length);
        caller::no_pause = c.no_pause;
        line_count = c.start;
        int stops = 0;
        for (int n = 0; n < 3000; ++n) {
            new_line();
            if (more_check()) ++stops;
        }
        EXPECT_EQ(stops, 0);
        EXPECT_LT(line_count, line_count_stopped);
        EXPECT_EQ(keys.shown().find("More:"), std::string::npos);
    }
    caller::no_pause = false;
    // A stop and an abort keep their meaning however many lines follow them.
    for (std::int16_t sentinel : {std::int16_t{1000}, std::int16_t{1999}, std::int16_t{2000}}) {
        line_count = sentinel;
        for (int n = 0; n < 1500; ++n) new_line();
        EXPECT_EQ(line_count, sentinel);
        EXPECT_TRUE(more_check());
    }
}

TEST_F(Prompts, StoppedDisplayStaysStopped) {
    line_count = line_count_stopped;
    EXPECT_TRUE(more_check());
    line_count = 5;
    caller::end_requested = true;
    EXPECT_TRUE(more_check());
}

// Once the visit is ending nobody is asked anything: no prompt is shown, and "More:"
// stops the display whether the visit ends before it or in the help asked for there.
TEST_F(Prompts, NoPromptOnceTheVisitIsEnding) {
    caller::end_requested = true;
    press_enter();
    line_count = 11;
    EXPECT_TRUE(more_check());
    std::string shown = keys.shown();
    EXPECT_EQ(shown.find("Press (Enter)"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("More:"), std::string::npos) << shown;

    // The keyboard time-out ends the visit inside the help that "?" asked for.
    caller::end_requested = false;
    caller::keyboard_timeout = 1;
    fixtures::temp_dir dir;
    dir.write("WIKMORE", "~~");
    ::alarm(30);  // a help that never ends fails the test instead of hanging it
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    keys.type("?\r");
    line_count = 11;
    EXPECT_TRUE(more_check());
    ::alarm(0);
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_TRUE(caller::end_requested);
    shown = keys.shown();
    EXPECT_EQ(count(shown, "More:"), 1) << shown;
    EXPECT_EQ(count(shown, "Press (Enter) to continue:"), 1) << shown;
    EXPECT_NE(shown.find("Keyboard Time Expired!"), std::string::npos) << shown;
}

TEST_F(Prompts, TwentyQuestionsEndTheVisit) {
    std::string answers;
    for (int q = 0; q < 25; ++q) answers += "?\r";
    keys.type(answers);
    line_count = 11;
    term::input_error_count = 3;
    EXPECT_TRUE(more_check());
    EXPECT_TRUE(caller::end_requested);
    EXPECT_EQ(term::input_error_count, 3);  // restored after the pause
    std::string shown = keys.shown();
    // The twentieth round ends the visit, and nobody is asked then.
    EXPECT_EQ(count(shown, "More:"), 19);
    const std::size_t notice = shown.find("Excessive Input Errors!");
    ASSERT_NE(notice, std::string::npos);
    EXPECT_EQ(shown.find(" left", notice), std::string::npos);  // no prompt's time behind it
}

// A drop file without a page length leaves it to the height of the caller's window; a page
// length the host gives stands, 0 (no pauses) too.
TEST_F(Prompts, WindowHeightIsThePageLengthWhereTheHostGivesNone) {
    struct page_case {
        bool given;
        int page_length, window_rows, expected;
    };
    const page_case cases[] = {{false, 0, 25, 25},
                               {false, 0, 0, 0},
                               {true, 23, 40, 23},
                               {true, 0, 25, 0},
                               {false, 0, 999, 255}};
    for (const page_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given << " " << c.page_length << " " << c.window_rows);
        caller::page_length_given = c.given;
        caller::user.page_length = static_cast<std::uint8_t>(c.page_length);
        platform::caller_window.rows = c.window_rows;
        EXPECT_EQ(page_length(), c.expected);
    }
    platform::caller_window = {};
}

TEST_F(Prompts, ForceMoreAndExpertPause) {
    caller::user.page_length = 22;
    cursor_moved = true;
    force_more();
    EXPECT_EQ(line_count, 23);
    EXPECT_FALSE(cursor_moved);
    caller::user.expert_mode = 'Y';
    pause_if_needed();
    EXPECT_EQ(keys.shown(), "");
    caller::user.expert_mode = 'N';
    keys.type("\r");
    pause_if_needed();
    EXPECT_NE(keys.shown().find("Press (Enter) to continue:"), std::string::npos);
}

}  // namespace
