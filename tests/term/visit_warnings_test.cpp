// Warnings that end a visit.
#include <gtest/gtest.h>

#include "caller/caller_state.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "platform/os/clock.h"
#include "support/capture.h"
#include "support/dates.h"
#include "support/log_output.h"
#include "term/output.h"
#include "term/visit_warnings.h"

using namespace term;
using support::close_capture, support::open_capture;

namespace {

// Checks the input-error limit and the disconnect countdown by the text they put out and the
// caller state they change. The modules are reset and output goes to a file in a temporary
// directory, whose path must be set before the capture is opened. shown() closes, reads and
// deletes that file and opens a new one, so a second call returns only what came after the first.
class VisitWarnings : public testing::Test {
  protected:
    void SetUp() override {
        fixtures::reset_modules();
        support::capture_path = dir.at("capture.out");
        open_capture();
        support::debug_trace = false;  // no file-lookup traces among the output
    }
    void TearDown() override {
        close_capture();
        platform::use_real_clock();
    }
    std::string shown() {
        close_capture();
        std::string text = dir.read("capture.out");
        std::remove(dir.at("capture.out").c_str());
        open_capture();
        support::debug_trace = false;  // no file-lookup traces among the output
        return text;
    }

    fixtures::temp_dir dir;
};

// Nineteen calls leave the visit running and the twentieth ends it. A call with 0 sets the count
// back.
TEST_F(VisitWarnings, TwentiethErrorInARowEndsTheVisit) {
    for (int i = 1; i < 20; ++i) count_input_error(20);
    EXPECT_FALSE(caller::end_requested);
    count_input_error(20);
    EXPECT_TRUE(caller::end_requested);
    EXPECT_NE(shown().find("Excessive Input Errors!"), std::string::npos);
    count_input_error(0);
    EXPECT_EQ(input_error_count, 0);
}

// Seven visits, with 6 down to 0 minutes left, get two checks each; only 4, 3, 2, 1 and 0 warn,
// once each, so 14 calls give five warnings.
TEST_F(VisitWarnings, DisconnectWarningOncePerMinuteBelowFive) {
    for (int left = 6; left >= 0; --left) {
        fixtures::start_visit(left);
        term::line_count = 5;
        check_auto_disconnect();
        EXPECT_EQ(term::line_count, left < 5 ? term::line_count_aborted : 5)
            << left;              // the display is cut short
        check_auto_disconnect();  // the same value again: no second warning
    }
    std::string text = shown();
    auto count = [&](const std::string& needle) {
        int n = 0;
        for (std::size_t p = text.find(needle); p != std::string::npos;
             p = text.find(needle, p + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Warning: Automatic disconnect in ("), 5);
    // 1 is checked apart because its text says "minute".
    for (int n : {4, 3, 2, 0})
        EXPECT_EQ(count("disconnect in (" + std::to_string(n) + ") minutes! \r\n\a"), 1) << n;
    EXPECT_EQ(count("disconnect in (1) minute! \r\n\a"), 1);
}

TEST_F(VisitWarnings, NoDisconnectWarningUnlessEnteredByTheHost) {
    // Two minutes left would warn otherwise, so the silence comes from exit_mode.
    fixtures::start_visit(2);
    caller::exit_mode = 'K';
    check_auto_disconnect();
    EXPECT_EQ(shown(), "");
}

}  // namespace
