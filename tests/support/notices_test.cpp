// Notices from below the output path: through its writers once it has started, on standard
// output before.
#include <gtest/gtest.h>

#include "fixtures/module_state.h"
#include "platform/os/clock.h"
#include "support/notices.h"

namespace {

TEST(Notices, WithoutTheOutputPathTheyAreStandardOutput) {
    fixtures::reset_modules();
    const support::notice_writers registered = support::notice_output;
    EXPECT_NE(registered.new_line, nullptr);  // the output path registered at its start
    EXPECT_NE(registered.show_line, nullptr);
    EXPECT_NE(registered.show_and_log, nullptr);
    support::notice_output = {};
    const std::string shown = fixtures::stdout_of([] {
        support::notice_new_line();
        support::notice_line("one $RED$");
        support::notice_and_log("two");
    });
    support::notice_output = registered;
    EXPECT_EQ(shown, "\r\none $RED$\r\ntwo\r\n");  // as they stand: no macros below
    platform::use_real_clock();
}

}  // namespace
