// DOOR.SYS in and out: what the caller state gets, and that the write-back changes only
// the values the visit changed, each in the form its line had.
#include <gtest/gtest.h>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "fixtures/drop_file_samples.h"
#include "fixtures/module_state.h"
#include "platform/os/clock.h"
#include "visit/door_sys.h"
#include "visit/drop_fault_log.h"
#include "visit/visit_start.h"

using namespace caller;
using visit::read_door_sys;
using visit::write_door_sys;

namespace {

using fixtures::joined;
using fixtures::lines;
using fixtures::split;

class DoorSys : public fixtures::drop_file_test {
  protected:
    DoorSys() : drop_file_test({"DOOR.SYS", read_door_sys, write_door_sys}) {}
};

TEST_F(DoorSys, CallerStateFromEveryLine) {
    read(joined(samples::door_sys()));
    EXPECT_EQ(visit::io_status, 0);
    EXPECT_EQ(com_port, 2);
    EXPECT_EQ(field_text(pcbsys.connect_speed), "57600");
    EXPECT_EQ(baud_text, "57600");
    EXPECT_EQ(pcbsys.node_number, 3);
    EXPECT_TRUE(network);
    EXPECT_EQ(*node_name, "3");
    EXPECT_EQ(std::string(pcbsys.display_flag.data(), 2), "-1");
    EXPECT_EQ(std::string(pcbsys.printer_flag.data(), 2), "00");
    EXPECT_EQ(std::string(pcbsys.caller_alarm_flag.data(), 2), "-1");  // "y" is a yes
    EXPECT_EQ(caller_name, "JOHN Q PUBLIC");
    EXPECT_EQ(first_name, "JOHN");
    EXPECT_EQ(field_text(user.city), "SPRINGFIELD, IL");
    EXPECT_EQ(field_text(user.password), "SECRET");
    EXPECT_EQ(user.security, 50);
    EXPECT_EQ(security_level, 50);
    EXPECT_EQ(user.times_on, 12);
    EXPECT_EQ(field_text(user.last_date_on), "911231");
    EXPECT_EQ(field_text(user.expiry_date), "911231");
    EXPECT_TRUE(graphics_on);
    EXPECT_EQ(user.expert_mode, 'N');
    EXPECT_EQ(current_conference, 7);
    EXPECT_EQ(user.last_conference, 7);
    EXPECT_EQ(pcbsys.user_number, 42);
    EXPECT_EQ(user.uploads, 3);
    EXPECT_EQ(user.downloads, 14);
    EXPECT_EQ(pcbsys.download_kbytes, 512);
    EXPECT_EQ(field_text(pcbsys.event_time), "02:00");
    EXPECT_EQ(std::string(pcbsys.error_corrected_flag.data(), 2), "-1");
    EXPECT_EQ(pcbsys.credit_minutes, 10);
    EXPECT_EQ(pcbsys.logon_minute, 720);
    EXPECT_EQ(field_text(user.comment), "A comment");
    EXPECT_EQ(pcbsys.time_allowed, 50);  // 0 minutes used + 60 left - 10 credit
    EXPECT_EQ(minutes_left(), 60);       // the credit is part of line 19's minutes
    EXPECT_EQ(user.conf_registered[0], 1);
}

TEST_F(DoorSys, WriteBackChangesOnlyWhatTheVisitChanged) {
    lines original = samples::door_sys();
    read(joined(original));
    platform::advance_test_clock(15 * 60 * 1000);  // 15 minutes in the menu
    add_time_credit(5 * 60);                       // and 5 more from the sysop
    user.security = 0;
    user.uploads = 4;
    set_field(user.last_date_on, "261221");
    set_field(user.comment, "A far longer comment than the line had");
    lines expected = original;
    expected[14] = "0";          // 15: the level, as a lock-out leaves it
    expected[16] = "12/21/26";   // 17: in the line's form
    expected[18] = "50";         // 19: 60 - 15 + 5
    expected[27] = "4";          // 28
    expected[41] = "15";         // 42: the credit held at exit
    expected[49] = "A far lon";  // 50: keeps the length it was read with
    // 25 keeps its '-': the expiry date did not change.
    EXPECT_EQ(split(written()), expected);
}

TEST_F(DoorSys, FlagsAndNumbersAfterABlank) {
    // One host writes " Y" and " 1": they read as Y and 1, and go back as written.
    lines l = samples::door_sys();
    for (std::size_t n : {4u, 6u, 7u, 8u, 9u, 15u, 19u, 22u, 24u, 26u, 38u, 42u})
        l[n - 1] = " " + l[n - 1];
    l[6] = " Y";
    read(joined(l));
    EXPECT_EQ(pcbsys.node_number, 3);
    EXPECT_EQ(std::string(pcbsys.display_flag.data(), 2), "-1");
    EXPECT_EQ(std::string(pcbsys.printer_flag.data(), 2), "-1");
    EXPECT_EQ(user.security, 50);
    EXPECT_EQ(user.expert_mode, 'N');
    EXPECT_EQ(current_conference, 7);
    EXPECT_EQ(std::string(pcbsys.error_corrected_flag.data(), 2), "-1");
    EXPECT_EQ(minutes_left(), 60);
    EXPECT_EQ(written(), joined(l));
    platform::advance_test_clock(15 * 60 * 1000);
    user.security = 9;
    lines back = split(written());
    EXPECT_EQ(back[14], " 9");
    EXPECT_EQ(back[18], " 45");
}

TEST_F(DoorSys, HostThatLeavesOutLine5) {
    lines l = samples::door_sys();
    l.erase(l.begin() + 4);  // 51 lines: the name on line 9
    read(joined(l));
    EXPECT_EQ(caller_name, "JOHN Q PUBLIC");
    EXPECT_EQ(field_text(pcbsys.port_speed), "");
    EXPECT_EQ(std::string(pcbsys.caller_alarm_flag.data(), 2), "-1");
    EXPECT_EQ(user.security, 50);
    EXPECT_EQ(pcbsys.user_number, 42);
    EXPECT_EQ(field_text(user.comment), "A comment");
    EXPECT_EQ(minutes_left(), 60);
    platform::advance_test_clock(15 * 60 * 1000);
    user.uploads = 4;
    lines expected = l;
    expected[17] = "45";  // 19 of the full layout
    expected[26] = "4";   // 28
    EXPECT_EQ(split(written()), expected);

    // Nothing else is taken for that host: a line 9 that is a flag or empty.
    for (std::string nine : {"N", ""}) {
        SCOPED_TRACE("line 9: '" + nine + "'");
        lines full = samples::door_sys();
        full[8] = nine;
        read(joined(full));
        EXPECT_EQ(field_text(pcbsys.port_speed), "57600");
        EXPECT_EQ(caller_name, "JOHN Q PUBLIC");
    }
}

TEST_F(DoorSys, LineEndsComeBackAsTheHostWroteThem) {
    std::string mixed = samples::with_ends(samples::door_sys(), {"\r\n", "\n", "\r", "\n"});
    struct ending_case {
        std::string name;
        std::string contents;
    };
    const ending_case cases[] = {
        {"CR LF", joined(samples::door_sys())},
        {"LF only", joined(samples::door_sys(), "\n")},
        {"CR only", joined(samples::door_sys(), "\r")},
        {"mixed", mixed},
        {"mixed, the last line without its end", mixed.substr(0, mixed.size() - 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        read(c.contents);
        EXPECT_EQ(caller_name, "JOHN Q PUBLIC");
        EXPECT_EQ(pcbsys.user_number, 42);
        EXPECT_EQ(field_text(user.comment), "A comment");
        EXPECT_EQ(written(), c.contents);
    }
}

TEST_F(DoorSys, NumbersAreReadAsFarAsTheirFieldsHoldThem) {
    lines l = samples::door_sys();
    l[23] = "";           // 24: the conference left empty, as some hosts do
    l[25] = "x42";        // 26: no number
    l[27] = " -3 files";  // 28: a leading integer with a sign
    l[28] = "1000000";    // 29: beyond 16 bits
    l[14] = "300";        // 15: beyond 8 bits
    l[0] = "COM1:";
    l[9] = std::string(30, 'N');
    read(joined(l));
    EXPECT_EQ(current_conference, 0);
    EXPECT_EQ(field_text(user.expiry_date), "911231");  // line 25 is still line 25
    EXPECT_EQ(pcbsys.user_number, 0);
    EXPECT_EQ(user.uploads, 0);
    EXPECT_EQ(user.downloads, 65535);
    EXPECT_EQ(user.security, 255);
    EXPECT_EQ(caller_name, std::string(25, 'N'));
    EXPECT_EQ(first_name, "");  // a name without a blank
    // Unchanged, every one goes back as written: never truncated to its field.
    EXPECT_EQ(split(written()), l);
    user.uploads = 7;
    EXPECT_EQ(split(written())[27], " 7 files");
}

TEST_F(DoorSys, DatesKeepTheirForm) {
    lines l = samples::door_sys();
    l[16] = "12-31-2027";
    l[24] = "";
    read(joined(l));
    EXPECT_EQ(field_text(user.last_date_on), "271231");
    EXPECT_EQ(split(written()), l);
    set_field(user.last_date_on, "280102");
    lines back = split(written());
    EXPECT_EQ(back[16], "01-02-2028");
    EXPECT_EQ(back[24], "");  // no expiry stays no expiry
}

TEST_F(DoorSys, ShortFilesKeepTheirLength) {
    for (std::size_t n : {31u, 40u}) {
        SCOPED_TRACE(n);
        lines l = samples::door_sys();
        l.resize(n);
        read(joined(l));
        EXPECT_EQ(pcbsys.credit_minutes, 0);  // line 42 is not there
        EXPECT_EQ(minutes_left(), 60);
        // A credit from the sysop: line 19 has it, and no line 42 is added for it.
        add_time_credit(5 * 60);
        lines expected = l;
        expected[18] = "65";
        EXPECT_EQ(split(written()), expected);
    }
}

TEST_F(DoorSys, MoreThan52LinesAreCarriedThrough) {
    std::string extra = "EXTRA LINE 53\r\nEXTRA 54\n\x1a\x01\x02";
    read(joined(samples::door_sys()) + extra);
    EXPECT_EQ(written(), joined(samples::door_sys()) + extra);
}

TEST_F(DoorSys, LocalPortsAndLogonTime) {
    lines l = samples::door_sys();
    l[0] = "COM0:";
    l[43] = "14:05";
    l[19] = "gr";
    l[5] = "n";
    read(joined(l));
    EXPECT_EQ(com_port, -1);
    EXPECT_EQ(pcbsys.logon_minute, 845);
    EXPECT_FALSE(graphics_on);
    EXPECT_EQ(std::string(pcbsys.display_flag.data(), 2), "00");
}

// A logon time on a 12-hour clock: more than twelve hours past, and within the last hour
// once twelve hours are added, is taken as the call of that hour.
TEST_F(DoorSys, LogonTimeOnATwelveHourClock) {
    struct logon_case {
        int hour, minute;  // now
        const char* logon;
        int taken;  // minute after midnight
        const char* shown;
    };
    const logon_case cases[] = {
        {22, 43, "10:43", 1363, "22:43"}, {23, 50, "11:00", 1380, "23:00"},
        {12, 30, "00:15", 735, "12:15"},  {23, 45, "10:40", 640, "10:40"},  // past the hour
        {22, 43, "22:40", 1360, "22:40"}, {10, 0, "10:30", 630, "10:30"},   // a day less 30
    };
    for (const logon_case& c : cases) {
        SCOPED_TRACE(std::string(c.logon) + " at " + std::to_string(c.hour) + ":" +
                     std::to_string(c.minute));
        lines l = samples::door_sys();
        l[43] = c.logon;
        prepare(joined(l));
        platform::use_test_clock(2026, 12, 21, c.hour, c.minute, 0);
        visit::read_door_sys();
        EXPECT_EQ(pcbsys.logon_minute, c.taken);
        EXPECT_EQ(field_text(pcbsys.logon_time), c.shown);
    }
}

TEST(DateToYymmdd, Conversions) {
    EXPECT_EQ(visit::date_to_yymmdd("12/31/91"), "911231");
    EXPECT_EQ(visit::date_to_yymmdd("12-31-91"), "911231");
    EXPECT_EQ(visit::date_to_yymmdd("12-31-2027"), "271231");
    EXPECT_EQ(visit::date_to_yymmdd("12/3"), "  123 ");
    EXPECT_EQ(visit::date_line("911231", "12-31-91"), "12-31-91");
    EXPECT_EQ(visit::date_line("911231", "12.01.1990"), "12.31.1991");
    EXPECT_EQ(visit::date_line("911231", ""), "12/31/91");
    EXPECT_EQ(visit::date_line("      ", ""), "");
}

}  // namespace
