// The start-up's own steps: the local defaults and the title screen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "fixtures/module_state.h"
#include "menu/startup.h"
#include "platform/clock.h"
#include "platform/process.h"

using namespace caller;

namespace {

class Startup : public testing::Test {
protected:
    void TearDown() override { platform::use_real_clock(); }
};

TEST_F(Startup, LocalDefaultsReplaceTheDropFilesCaller) {
    fixtures::reset_modules({"menu.cfg", "C:\\BBS\\DOOR.SYS", "LOCAL"});
    platform::use_test_clock(2026, 12, 21, 14, 5, 0);
    set_field(pcbsys.full_name, "READ FROM THE FILE");
    caller_name = "READ FROM THE FILE";
    user.security = 50;
    user.last_conference = 4;
    menu::local_defaults();
    EXPECT_EQ(com_port, -1);
    EXPECT_EQ(exit_mode, 'K');
    EXPECT_EQ(start_dir, platform::current_directory().substr(0, 50));
    EXPECT_EQ(caller_name, " ");
    EXPECT_EQ(first_name, " ");
    EXPECT_EQ(baud_text, " ");
    EXPECT_EQ(std::string(pcbsys.logon_time.data(), 5), "14:05");
    EXPECT_EQ(pcbsys.logon_minute, 845);
    EXPECT_EQ(std::string(pcbsys.full_name.data(), 25), std::string(25, ' '));
    EXPECT_EQ(std::string(pcbsys.connect_speed.data(), 5), "     ");
    EXPECT_EQ(std::string(pcbsys.caller_alarm_flag.data(), 2), "-1");
    EXPECT_EQ(std::string(pcbsys.error_corrected_flag.data(), 2), "-1");
    EXPECT_EQ(pcbsys.user_number, 1);
    EXPECT_EQ(pcbsys.com_port, ' ');
    EXPECT_EQ(pcbsys.time_allowed, 120);
    EXPECT_EQ(pcbsys.conference, 4);
    EXPECT_EQ(pcbsys.graphics_mode, 'Y');
    EXPECT_EQ(user.security, 0);
    EXPECT_EQ(user.page_length, 22);
    EXPECT_TRUE(graphics_on);
}

TEST_F(Startup, IdleLimitOfTheOtherHostsComesFromTheEnvironment) {
    struct idle_case {
        const char* value;  // nullptr: unset
        int minutes;
    };
    const idle_case cases[] = {{nullptr, 5}, {"", 5},      {"0", 0},   {"1", 1},
                               {"30", 30},   {"166", 166}, {"999", 166}, {"-3", 5},
                               {"x", 5},     {"5 ", 5},    {"99999999", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            ::setenv("PORTICO_IDLE", c.value, 1);
        else
            ::unsetenv("PORTICO_IDLE");
        fixtures::reset_modules({"menu.cfg", "C:\\BBS\\DOOR.SYS", "LOCAL"});
        menu::start_generic();
        EXPECT_EQ(keyboard_timeout, c.minutes);
    }
    ::unsetenv("PORTICO_IDLE");
}

TEST_F(Startup, TitleLinesStandInColumns32And34) {
    fixtures::reset_modules({"menu.cfg", "C:\\BBS\\DOOR.SYS"});
    std::int64_t before = platform::monotonic_ms();
    std::string out = fixtures::stdout_of([] { menu::show_title(); });
    EXPECT_EQ(out.find("\x1b[2J\x1b[9;32f"), 0u);
    EXPECT_NE(out.find(" P o r t i c o  \x1b[10;34f"), std::string::npos);
    EXPECT_NE(out.find("Version 2.00\x1b[2J"), std::string::npos);
    EXPECT_GE(platform::monotonic_ms() - before, 1800);  // two waits of 900 ms
}

TEST_F(Startup, NoTitleOnceTheVisitIsEnding) {
    fixtures::reset_modules({"menu.cfg", "C:\\BBS\\DOOR.SYS"});
    end_requested = true;
    EXPECT_EQ(fixtures::stdout_of([] { menu::show_title(); }), "");
}

}  // namespace
