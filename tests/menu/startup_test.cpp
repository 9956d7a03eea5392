// The door menu's start-up: the title screen.
#include <gtest/gtest.h>

#include "caller/caller_state.h"
#include "fixtures/module_state.h"
#include "menu/startup.h"
#include "platform/os/clock.h"
#include "platform/os/process.h"

using namespace caller;

namespace {

class Startup : public testing::Test {
  protected:
    void TearDown() override { platform::use_real_clock(); }
};

TEST_F(Startup, TitleLinesStandInColumns32And34) {
    fixtures::reset_modules({"menu.cfg", "C:\\BBS\\DOOR.SYS"});
    std::int64_t before = platform::monotonic_ms();
    std::string out = fixtures::stdout_of([] { menu::show_title(); });
    EXPECT_EQ(out.find("\x1b[2J\x1b[9;32f"), 0u);
    EXPECT_NE(out.find(" P o r t i c o  \x1b[10;34f"), std::string::npos);
    EXPECT_NE(out.find("Version 2.00\x1b[2J"), std::string::npos);
    const std::int64_t held = platform::monotonic_ms() - before;
    EXPECT_GE(held, 900);   // the title screen's hold,
    EXPECT_LT(held, 1000);  // and no other
}

TEST_F(Startup, NoTitleOnceTheVisitIsEnding) {
    fixtures::reset_modules({"menu.cfg", "C:\\BBS\\DOOR.SYS"});
    end_requested = true;
    EXPECT_EQ(fixtures::stdout_of([] { menu::show_title(); }), "");
}

}  // namespace
