// The start of a visit: the host the command line names, and a LOCAL start's defaults.
#include <gtest/gtest.h>

#include <cstdlib>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "fixtures/module_state.h"
#include "platform/os/clock.h"
#include "platform/os/process.h"
#include "visit/visit_start.h"

using namespace caller;
using namespace visit;

namespace {

// Tests in this fixture may pin the platform clock. TearDown puts the real one back even after a
// failed expectation, so a fixed time can't leak into the next test.
class VisitStart : public testing::Test {
  protected:
    void TearDown() override { platform::use_real_clock(); }
};

TEST_F(VisitStart, LocalDefaultsReplaceTheDropFilesCaller) {
    fixtures::reset_modules({"menu.cfg", "C:\\BBS\\DOOR.SYS", "LOCAL"});
    platform::use_test_clock(2026, 12, 21, 14, 5, 0);
    // The name, security and conference get values unlike the expected defaults, so the checks
    // below can tell a field that was overwritten from one left alone.
    set_field(pcbsys.full_name, "READ FROM THE FILE");
    caller_name = "READ FROM THE FILE";
    user.security = 50;
    user.last_conference = 4;
    local_defaults();
    EXPECT_EQ(com_port, -1);
    EXPECT_EQ(exit_mode, 'K');
    // Only the first 50 characters of the current directory are kept, so a deep working directory
    // is expected to be cut.
    EXPECT_EQ(start_dir, platform::current_directory().substr(0, 50));
    EXPECT_EQ(caller_name, " ");
    EXPECT_EQ(first_name, " ");
    EXPECT_EQ(baud_text, " ");
    EXPECT_EQ(std::string(pcbsys.logon_time.data(), 5), "14:05");
    // Minutes since midnight from the pinned clock: 14 * 60 + 5 = 845.
    EXPECT_EQ(pcbsys.logon_minute, 845);
    EXPECT_EQ(std::string(pcbsys.full_name.data(), 25), std::string(25, ' '));
    EXPECT_EQ(std::string(pcbsys.connect_speed.data(), 5), "     ");
    EXPECT_EQ(std::string(pcbsys.caller_alarm_flag.data(), 2), "-1");
    EXPECT_EQ(std::string(pcbsys.error_corrected_flag.data(), 2), "-1");
    EXPECT_EQ(pcbsys.user_number, 1);
    EXPECT_EQ(pcbsys.com_port, ' ');
    EXPECT_EQ(pcbsys.time_allowed, 120);
    // Conference 4 is carried over from user.last_conference set above, whereas the security of 50
    // is dropped to 0.
    EXPECT_EQ(pcbsys.conference, 4);
    EXPECT_EQ(pcbsys.graphics_mode, 'Y');
    EXPECT_EQ(user.security, 0);
    EXPECT_EQ(user.page_length, 22);
    EXPECT_TRUE(graphics_on);
}

TEST(DropKind, FirstNameFoundDecides) {
    struct kind_case {
        std::string_view path;
        drop_file_kind kind;
    };
    // The row naming both DOOR.SYS and SFDOORS.DAT must give sfdoors_dat, although DOOR.SYS stands
    // earlier in the path. A path with no known name, even an empty one, falls back to pcboard.
    // Matching is case-sensitive.
    constexpr kind_case cases[] = {
        {"C:\\BBS\\DOOR.SYS", drop_file_kind::door_sys},
        {"C:\\BBS\\SFDOORS.DAT", drop_file_kind::sfdoors_dat},
        {"C:\\BBS\\CALLINFO.BBS", drop_file_kind::callinfo_bbs},
        {"C:\\BBS\\USERINFO.DAT", drop_file_kind::userinfo_dat},
        {"C:\\PCB", drop_file_kind::pcboard},
        {"", drop_file_kind::pcboard},
        {"C:\\DOOR.SYS\\SFDOORS.DAT", drop_file_kind::sfdoors_dat},
        {"/SRV/BBS/NODE1/DOOR.SYS", drop_file_kind::door_sys},
        {"c:\\bbs\\door.sys", drop_file_kind::pcboard},  // the start-up upper-cases first
    };
    for (const auto& c : cases) EXPECT_EQ(drop_kind_of(c.path), c.kind) << c.path;
}

TEST_F(VisitStart, IdleLimitOfTheOtherHostsComesFromTheEnvironment) {
    struct idle_case {
        const char* value;  // nullptr: unset
        int minutes;
    };
    // Zero is accepted as a limit, and 999 is capped at 166. Unset, empty, negative and
    // non-numeric values give 5, and so does 99999999, which is not capped like 999.
    const idle_case cases[] = {{nullptr, 5}, {"", 5},      {"0", 0},       {"1", 1},
                               {"30", 30},   {"166", 166}, {"999", 166},   {"-3", 5},
                               {"x", 5},     {"5 ", 5},    {"99999999", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            ::setenv("PORTICO_IDLE", c.value, 1);
        else
            ::unsetenv("PORTICO_IDLE");
        // Resetting on each pass keeps the previous row's keyboard_timeout from satisfying this
        // one. The variable is set beforehand so that start_generic sees it.
        fixtures::reset_modules({"menu.cfg", "C:\\BBS\\DOOR.SYS", "LOCAL"});
        visit::start_generic(false);
        EXPECT_EQ(keyboard_timeout, c.minutes);
    }
    ::unsetenv("PORTICO_IDLE");
}

}  // namespace
