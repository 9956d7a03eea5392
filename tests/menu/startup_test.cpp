// The door menu's start-up: the title screen.
#include <gtest/gtest.h>

#include "caller/caller_state.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "menu/menu_config.h"
#include "menu/startup.h"
#include "platform/os/clock.h"
#include "platform/os/process.h"

using namespace caller;

namespace {

// Captures what show_title() writes and times it on the monotonic clock, so these tests really
// wait. The title screen alone is held for at least 900 ms, a title display adds a second hold,
// and a visit that is ending shows nothing.
class Startup : public testing::Test {
  protected:
    void TearDown() override { platform::use_real_clock(); }
};

TEST_F(Startup, TitleLinesStandInColumns32And34) {
    fixtures::reset_modules({"menu.cfg", "C:\\BBS\\DOOR.SYS"});
    std::int64_t before = platform::monotonic_ms();
    std::string out = fixtures::stdout_of([] { menu::show_title(); });
    // Position 0 means that nothing comes before the clear and the move to row 9, column 32.
    EXPECT_EQ(out.find("\x1b[2J\x1b[9;32f"), 0u);
    EXPECT_NE(out.find(" P o r t i c o  \x1b[10;34f"), std::string::npos);
    EXPECT_NE(out.find("Version 2.00\x1b[2J"), std::string::npos);
    const std::int64_t held = platform::monotonic_ms() - before;
    EXPECT_GE(held, 900);   // the title screen's hold, and no other: there is no title
    EXPECT_LT(held, 1000);  // display to read
}

TEST_F(Startup, TitleDisplayIsHeldAsTheTitleScreenIs) {
    fixtures::reset_modules({"menu.cfg", "C:\\BBS\\DOOR.SYS"});
    fixtures::temp_dir dir;
    dir.write("TITLE", "the title\r\n");
    menu::title_display = dir.at("TITLE");
    std::int64_t before = platform::monotonic_ms();
    std::string out = fixtures::stdout_of([] { menu::show_title(); });
    EXPECT_NE(out.find("the title"), std::string::npos) << out;
    const std::int64_t held = platform::monotonic_ms() - before;
    // Two holds of at least 900 ms make 1800; the upper bound leaves no room for a third.
    EXPECT_GE(held, 1800);  // the title screen's hold and the title display's
    EXPECT_LT(held, 1900);
}

TEST_F(Startup, NoTitleOnceTheVisitIsEnding) {
    fixtures::reset_modules({"menu.cfg", "C:\\BBS\\DOOR.SYS"});
    end_requested = true;
    // Not even the screen clear may go out.
    EXPECT_EQ(fixtures::stdout_of([] { menu::show_title(); }), "");
}

}  // namespace
