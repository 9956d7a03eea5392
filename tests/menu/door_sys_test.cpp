// DOOR.SYS in and out: what the caller state gets, and that the write-back changes only
// the lines the visit may change.
#include <gtest/gtest.h>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "fixtures/drop_file_test.h"
#include "fixtures/module_state.h"
#include "menu/door_sys.h"
#include "menu/startup.h"
#include "platform/clock.h"

using namespace caller;
using menu::read_door_sys;
using menu::write_door_sys;

namespace {

using fixtures::joined;
using fixtures::lines;
using fixtures::split;

// A complete DOOR.SYS as a host writes it; the call began at 12:00 (the test clock's time).
lines full_door_sys() {
    return {"COM2:", "57600", "8", "3", "57600", "Y", "N", "Y", "y",
            "JOHN Q PUBLIC", "SPRINGFIELD, IL", "217-555-0100", "217-555-0101", "SECRET",
            "50", "12", "12/31/91", "3600", "60", "GR", "23", "N", "1,2,3", "7",
            "12-31-91", "42", "Z", "3", "14", "512", "8192", "01/01/80", "C:\\BBS",
            "C:\\BBS\\GEN", "DEMO SYSOP", "JQ", "02:00", "Y", "Y", "Y", "7", "10",
            "12/01/26", "12:00", "13:00", "10", "0", "1024", "4096", "A comment",
            "5", "2"};
}

// What a visit that took no time writes back: line 19 loses the credit minutes of line
// 42 (60 read, 10 credit: 50 written), and the expiry date is written with '/'.
lines round_trip_of_full() {
    lines l = full_door_sys();
    l[18] = "50";
    l[24] = "12/31/91";
    return l;
}

class DoorSys : public fixtures::drop_file_test {
protected:
    DoorSys() : drop_file_test({"DOOR.SYS", read_door_sys, write_door_sys}) {}
};

TEST_F(DoorSys, CallerStateFromEveryLine) {
    read(joined(full_door_sys()));
    EXPECT_EQ(menu::io_status, 0);
    EXPECT_EQ(com_port, 2);
    EXPECT_EQ(field_text(pcbsys.connect_speed), "57600");
    EXPECT_EQ(baud_text, "57600");
    EXPECT_EQ(pcbsys.node_number, 3);
    EXPECT_TRUE(network);
    EXPECT_EQ(*node_name, "3");
    EXPECT_EQ(std::string(pcbsys.display_flag.data(), 2), "-1");
    EXPECT_EQ(std::string(pcbsys.printer_flag.data(), 2), "00");
    EXPECT_EQ(std::string(pcbsys.caller_alarm_flag.data(), 2), "00");  // "y" is not "Y"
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
    EXPECT_EQ(minutes_left(), 60);
    EXPECT_EQ(user.conf_registered[0], 1);
}

TEST_F(DoorSys, WriteBackChangesOnlyTheVisitsLines) {
    lines original = full_door_sys();
    original[16] = "12-31-91";  // line 17 in the other spelling
    read(joined(original));
    platform::advance_test_clock(15 * 60 * 1000);  // 15 minutes in the menu
    user.security = 0;
    user.uploads = 4;
    set_field(user.comment, "A far longer comment than the line had");
    lines expected = original;
    expected[14] = "0";          // 15: the level, as a lock-out leaves it
    expected[16] = "12/31/91";   // 17: dates written with '/'
    expected[18] = "35";         // 19: 45 left, less the 10 credit minutes read
    expected[24] = "12/31/91";   // 25
    expected[27] = "4";          // 28
    expected[49] = "A far lon";  // 50: keeps the length it was read with
    EXPECT_EQ(split(written()), expected);
}

TEST_F(DoorSys, LineEndsComeBackAsTheHostWroteThem) {
    struct ending_case {
        std::string name;
        std::string end;
    };
    for (const auto& c : {ending_case{"LF only", "\n"}, {"CR only", "\r"}, {"CR LF", "\r\n"}}) {
        SCOPED_TRACE(c.name);
        read(joined(full_door_sys(), c.end));
        EXPECT_EQ(caller_name, "JOHN Q PUBLIC");
        EXPECT_EQ(pcbsys.user_number, 42);
        EXPECT_EQ(written(), joined(round_trip_of_full(), c.end));
    }
    // Mixed ends, and a last line without one, go back as CR LF.
    std::string mixed = joined(full_door_sys());
    mixed.replace(mixed.find("\r\n"), 2, "\n");
    mixed.resize(mixed.size() - 2);
    read(mixed);
    EXPECT_EQ(written(), joined(round_trip_of_full()));
}

TEST_F(DoorSys, EachLineIsOneValue) {
    lines l = full_door_sys();
    l[23] = "";       // 24: the conference left empty, as some hosts do
    l[25] = "x42";    // 26: no number
    l[27] = " -3 files";  // 28: a leading integer with a sign
    l[0] = "COM1:";
    l[9] = std::string(30, 'N');
    read(joined(l));
    EXPECT_EQ(current_conference, 0);
    EXPECT_EQ(field_text(user.expiry_date), "911231");  // line 25 is still line 25
    EXPECT_EQ(pcbsys.user_number, 0);
    EXPECT_EQ(user.uploads, static_cast<std::uint16_t>(-3));
    EXPECT_EQ(caller_name, std::string(25, 'N'));
    EXPECT_EQ(first_name, "");  // a name without a blank
    lines back = split(written());
    EXPECT_EQ(back[0], "COM1:");  // uninterpreted lines and rests go back as written
    EXPECT_EQ(back[9], std::string(30, 'N'));
    EXPECT_EQ(back[23], "");
    EXPECT_EQ(back[25], "x42");
}

TEST_F(DoorSys, DatesWithFourDigitYearsAndNoDate) {
    lines l = full_door_sys();
    l[16] = "12-31-2027";
    l[24] = "";
    read(joined(l));
    EXPECT_EQ(field_text(user.last_date_on), "271231");
    lines back = split(written());
    EXPECT_EQ(back[16], "12/31/2027");
    EXPECT_EQ(back[24], "");  // no expiry stays no expiry
}

TEST_F(DoorSys, ShortFilesGetAll52Lines) {
    for (std::size_t n : {31u, 40u}) {
        SCOPED_TRACE(n);
        lines l = full_door_sys();
        l.resize(n);
        read(joined(l));
        lines back = split(written());
        ASSERT_EQ(back.size(), 52u);
        for (std::size_t i = 0; i < n; ++i) {
            bool updated = i == 18 || i == 24;  // line 19's time and line 25's separators
            if (!updated) {
                EXPECT_EQ(back[i], l[i]) << i + 1;
            }
        }
        EXPECT_EQ(back[41], "0");  // 42: the credit, 0 past the end
        EXPECT_EQ(back[47], "0");  // a number line past the end
        EXPECT_EQ(back[50], "");   // a text line past the end
    }
}

TEST_F(DoorSys, MoreThan52LinesAreCarriedThrough) {
    std::string extra = "EXTRA LINE 53\r\nEXTRA 54\r\n\x1a";
    read(joined(full_door_sys()) + extra);
    EXPECT_EQ(written(), joined(round_trip_of_full()) + extra);
}

TEST_F(DoorSys, MissingFileIsLoggedAndNotWrittenBack) {
    fixtures::reset_modules({"PORTICO.CFG", dir.at("BBS\\DOOR.SYS")});
    read_door_sys();
    EXPECT_EQ(menu::io_status, 3);
    EXPECT_EQ(dir.read("DRPFAULT.ERR"), "Unable to read " + dir.at("BBS\\DOOR.SYS") +
                                            "\r\nFilename = " + dir.at("BBS\\DOOR.SYS") +
                                            "\r\nError is = DOS: Path not found\r\n");
    EXPECT_EQ(caller_name, "");
    EXPECT_EQ(com_port, 0);
    write_door_sys();
    EXPECT_FALSE(dir.exists("BBS"));
    fixtures::reset_modules({"PORTICO.CFG", dir.at("DOOR.SYS")});
    read_door_sys();
    EXPECT_NE(dir.read("DRPFAULT.ERR").find("Error is = DOS: File not found"), std::string::npos);
    write_door_sys();
    EXPECT_FALSE(dir.exists("DOOR.SYS"));
}

TEST_F(DoorSys, OddFiles) {
    read("");
    EXPECT_EQ(split(written()).size(), 52u);
    read(std::string(1 << 20, 'x'));  // 1 MiB without a line end
    EXPECT_EQ(written().substr(0, 1 << 20), std::string(1 << 20, 'x'));
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 37 % 256);
    read(binary);
    std::string back = written();
    EXPECT_GE(back.size(), binary.size());
}

TEST_F(DoorSys, LocalPortsAndLogonTime) {
    lines l = full_door_sys();
    l[0] = "COM0:";
    l[43] = "14:05";
    l[19] = "gr";
    l[5] = "y";
    read(joined(l));
    EXPECT_EQ(com_port, -1);
    EXPECT_EQ(pcbsys.logon_minute, 845);
    EXPECT_FALSE(graphics_on);
    EXPECT_EQ(std::string(pcbsys.display_flag.data(), 2), "00");
}

TEST(DateToYymmdd, Conversions) {
    EXPECT_EQ(menu::date_to_yymmdd("12/31/91"), "911231");
    EXPECT_EQ(menu::date_to_yymmdd("12-31-91"), "911231");
    EXPECT_EQ(menu::date_to_yymmdd("12-31-2027"), "271231");
    EXPECT_EQ(menu::date_to_yymmdd("12/3"), "  123 ");
    EXPECT_EQ(menu::date_line("911231", "12-31-91"), "12/31/91");
    EXPECT_EQ(menu::date_line("      ", ""), "");
}

}  // namespace
