// One small file of every host style that real hosts write: what the caller state gets,
// and that the write-back after a quarter of an hour differs from the file in the minutes
// left alone.
#include <gtest/gtest.h>

#include <map>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "fixtures/drop_file_samples.h"
#include "platform/os/clock.h"
#include "visit/callinfo.h"
#include "visit/door32_sys.h"
#include "visit/door_sys.h"
#include "visit/drop_fault_log.h"
#include "visit/sfdoors.h"
#include "visit/userinfo.h"
#include "visit/visit_start.h"

using namespace caller;

namespace {

const std::map<std::string, fixtures::drop_file_io> readers = {
    {"DOOR.SYS", {"DOOR.SYS", visit::read_door_sys, visit::write_door_sys}},
    {"SFDOORS.DAT", {"SFDOORS.DAT", visit::read_sfdoors, visit::write_sfdoors}},
    {"CALLINFO.BBS", {"CALLINFO.BBS", visit::read_callinfo, visit::write_callinfo}},
    {"USERINFO.DAT", {"USERINFO.DAT", visit::read_userinfo, visit::write_userinfo}},
    {"DOOR32.SYS", {"DOOR32.SYS", visit::read_door32_sys, nullptr}},
};

class HostStyles : public fixtures::drop_file_test {
  protected:
    HostStyles() : drop_file_test({}) {}
};

TEST_F(HostStyles, EachIsReadAndGoesBackChangedOnlyInTheMinutesLeft) {
    for (const samples::host_style& h : samples::host_styles()) {
        SCOPED_TRACE(h.name);
        io = readers.at(h.file);
        read(h.contents);
        ASSERT_TRUE(visit::drop_refusal.empty()) << visit::drop_refusal;
        EXPECT_EQ(caller_name, h.caller);
        EXPECT_EQ(user.security, h.level);
        EXPECT_EQ(minutes_left(), h.minutes);
        EXPECT_GT(com_port, 0);  // a caller on a line
        EXPECT_TRUE(graphics_on);

        platform::advance_test_clock(15 * 60 * 1000);
        if (!io.write) {
            EXPECT_EQ(h.minutes_line, 0u);
            continue;
        }
        std::string expected = samples::with_minutes(h, h.minutes - 15);
        ASSERT_NE(expected, "");
        EXPECT_EQ(written(), expected);
        // A visit that changed nothing gives the file back byte for byte.
        read(h.contents);
        EXPECT_EQ(written(), h.contents);
    }
}

// The wall clock set back by two minutes a minute into the visit, then a visit that ran
// past its time: the file gets the minutes really left, and never fewer than none.
TEST_F(HostStyles, MinutesGoBackAsReallyLeftWhateverTheWallClockSays) {
    for (const samples::host_style& h : samples::host_styles()) {
        if (h.minutes_line == 0) continue;  // never written back
        SCOPED_TRACE(h.name);
        io = readers.at(h.file);
        read(h.contents);
        platform::advance_test_clock(60 * 1000);
        platform::step_test_wall_clock(-2 * 60 * 1000);
        EXPECT_EQ(written(), samples::with_minutes(h, h.minutes - 1));
        read(h.contents);
        platform::advance_test_clock((h.minutes + 3) * 60 * 1000);
        EXPECT_EQ(written(), samples::with_minutes(h, 0));
    }
}

}  // namespace
