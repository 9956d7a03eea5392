// SFDOORS.DAT in and out: what the caller state gets, and a write-back that rewrites the
// fields the program keeps, each in the room its line had.
#include <gtest/gtest.h>

#include <algorithm>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "display/macros.h"
#include "fixtures/drop_file_samples.h"
#include "platform/os/clock.h"
#include "visit/sfdoors.h"
#include "visit/visit_start.h"

using namespace caller;
using fixtures::joined;
using fixtures::lines;
using fixtures::padded;
using fixtures::split;

namespace {

class Sfdoors : public fixtures::drop_file_test {
  protected:
    Sfdoors() : drop_file_test({"SFDOORS.DAT", visit::read_sfdoors, visit::write_sfdoors}) {}
};

// The lines it shares with CALLINFO.BBS are read alike (drop_files_test.cpp); these are its own.
TEST_F(Sfdoors, CallerStateOfItsOwn) {
    read(joined(samples::sfdoors()));
    EXPECT_EQ(pcbsys.graphics_mode, 'Y');
    EXPECT_TRUE(graphics_on);  // the caller gets the colour menus
    EXPECT_EQ(pcbsys.credit_minutes, 10);
    EXPECT_EQ(padded(pcbsys.error_corrected_flag), "-1");
    // The name for the title's greeting, and the level for the menus of that level.
    EXPECT_EQ(caller_name, "JOHN Q PUBLIC");
    EXPECT_EQ(first_name, "JOHN");
    EXPECT_EQ(security_level, 50);
    // What this file does not give stays as it was.
    EXPECT_EQ(baud_text, "");
    EXPECT_FALSE(network);
    EXPECT_FALSE(node_name.has_value());
    EXPECT_EQ(padded(user.data_phone), std::string(13, '\0'));
}

TEST_F(Sfdoors, WriteBackRewritesTheChangedFieldsInTheRoomOfTheirLines) {
    lines original = samples::sfdoors();
    original[1] = "JOHN QUINCY PUBLIC THE THIRD";  // 28 characters for a 25-character field
    original[2] = "PW";                            // 2 for 12
    original[23] = "003";                          // the node with zeros
    read(joined(original));
    // Unchanged, the file comes back as it was, the long name included.
    EXPECT_EQ(split(written()), original);

    platform::advance_test_clock(15 * 60 * 1000);
    pcbsys.user_number = 43;
    set_field(pcbsys.full_name, "JANE DOE");
    set_field(pcbsys.password, "OTHERPASS");
    set_field(pcbsys.first_name, "MARY");
    set_field(pcbsys.connect_speed, "2400");
    pcbsys.com_port = '3';
    pcbsys.graphics_mode = 'N';
    user.security = 0;
    user.uploads = 4;
    user.downloads = 15;
    pcbsys.time_allowed = 70;
    pcbsys.credit_minutes = 12;
    pcbsys.error_corrected_flag = {'0', '0'};
    pcbsys.node_number = 4;
    pcbsys.download_kbytes = 600;
    set_field(user.home_phone, "555-0199");
    set_field(user.city, "PEORIA");

    lines expected = original;
    expected[0] = "43";
    expected[1] = "JANE DOE                 IRD";  // what lies past the field stays
    expected[2] = "OT";
    expected[3] = "MARY";
    expected[4] = "2400 ";
    expected[5] = "COM3:";
    expected[6] = "42";  // 45 at the start, 10 more allowed and 2 more credit, 15 used
    expected[9] = "0";
    expected[10] = "0";
    expected[11] = "4";
    expected[12] = "15";
    expected[13] = "70";
    expected[15] = "12";
    expected[20] = "0";
    expected[23] = "004";
    expected[26] = "600";
    expected[30] = "555-0199    ";
    expected[31] = "PEORIA         ";
    EXPECT_EQ(split(written()), expected);
}

TEST_F(Sfdoors, GraphicsAndPortLines) {
    struct graphics_case {
        std::string line;
        bool colour;
    };
    for (const auto& c : {graphics_case{"-1", true},
                          {"1", true},
                          {" 01", true},
                          {"TRUE", true},
                          {" True ", true},
                          {"0", false},
                          {"FALSE", false},
                          {"", false},
                          {"N", false}}) {
        SCOPED_TRACE("line 10: " + c.line);
        lines l = samples::sfdoors();
        l[9] = c.line;
        read(joined(l));
        EXPECT_EQ(pcbsys.graphics_mode, c.colour ? 'Y' : 'N');
        EXPECT_EQ(graphics_on, c.colour);
        EXPECT_EQ(split(written())[9], c.line);
    }
    // A flag the visit changes goes back in its own spelling.
    struct turned_case {
        std::string line, back;
    };
    for (const auto& c : {turned_case{"TRUE", "FALSE"},
                          {" True", " False"},
                          {"-1", "0"},
                          {"1", "0"},
                          {"1O", "0"}}) {
        SCOPED_TRACE("line 10: " + c.line);
        lines l = samples::sfdoors();
        l[9] = c.line;
        read(joined(l));
        pcbsys.graphics_mode = 'N';
        EXPECT_EQ(split(written())[9], c.back);
    }
    struct port_case {
        std::string line;
        char digit;
        int port;
    };
    for (const auto& c : {port_case{"COM2", '2', 2},
                          {"COM0:", '0', -1},
                          {"1", '1', 1},
                          {" 2", '2', 2},
                          {"COM1:9600", '1', 1},
                          {"COM", ' ', 0}}) {
        SCOPED_TRACE("line 6: " + c.line);
        lines l = samples::sfdoors();
        l[5] = c.line;
        read(joined(l));
        EXPECT_EQ(pcbsys.com_port, c.digit);
        EXPECT_EQ(com_port, c.port);
        EXPECT_EQ(split(written())[5], c.line);
    }
}

// One host leaves out the speed line: 19 lines, the COM port on line 5, the minutes on 6.
TEST_F(Sfdoors, HostThatLeavesOutTheSpeedLine) {
    lines l = samples::sfdoors();
    l.erase(l.begin() + 4);
    l.resize(19);
    read(joined(l));
    EXPECT_EQ(com_port, 2);
    EXPECT_EQ(pcbsys.com_port, '2');
    EXPECT_EQ(field_text(pcbsys.connect_speed), "");
    EXPECT_EQ(minutes_left(), 45);
    EXPECT_EQ(user.security, 50);
    EXPECT_TRUE(graphics_on);
    platform::advance_test_clock(15 * 60 * 1000);
    set_field(pcbsys.connect_speed, "2400");  // a line the file does not have stays out
    lines expected = l;
    expected[5] = "30";  // the minutes left, line 7 of the full layout
    EXPECT_EQ(split(written()), expected);

    // The full layout with a port written as a bare digit, or a speed that is no port,
    // is read as it stands.
    for (std::string five : {"1", "COM", "38400"}) {
        SCOPED_TRACE("line 5: " + five);
        lines full = samples::sfdoors();
        full[4] = five;
        read(joined(full));
        EXPECT_EQ(com_port, 2);
        EXPECT_EQ(minutes_left(), 45);
    }
}

TEST_F(Sfdoors, DatesTheFileDoesNotGiveShowAsBlanks) {
    read(joined(samples::sfdoors()));
    EXPECT_EQ(display::expand_macros("[@LASTDATEON@|@EXPDATE@]"), "[        |        ]");
}

TEST_F(Sfdoors, LongFirstNameGoesBackWhole) {
    lines l = samples::sfdoors();
    l[3] = "BARTHOLOMEW-NICHOLAS";  // 20 characters
    read(joined(l));
    EXPECT_EQ(padded(pcbsys.first_name), "BARTHOLOMEW-NIC");
    EXPECT_EQ(split(written()), l);
}

TEST_F(Sfdoors, ClockStartsWithTheMinutesOfTheFile) {
    struct time_case {
        std::int16_t left, allowed, credit;
    };
    for (const auto& c :
         {time_case{45, 60, 10}, {45, 0, 0}, {0, 60, 0}, {-5, 30, 0}, {1000, 5, -20}}) {
        SCOPED_TRACE(std::to_string(c.left) + " left, " + std::to_string(c.allowed) + " allowed, " +
                     std::to_string(c.credit) + " credit");
        lines l = samples::sfdoors();
        l[6] = std::to_string(c.left);
        l[13] = std::to_string(c.allowed);
        l[15] = std::to_string(c.credit);
        read(joined(l));
        EXPECT_EQ(pcbsys.logon_minute, 720);
        EXPECT_EQ(minutes_used(), 0);
        EXPECT_EQ(minutes_left(), c.left);
        // 15 minutes in the menu and a sysop's credit of 5 minutes count from there.
        platform::advance_test_clock(15 * 60 * 1000);
        add_time_credit(300);
        lines back = split(written());
        EXPECT_EQ(back[6], std::to_string(std::max(c.left - 10, 0)));  // never below none
        EXPECT_EQ(back[13], std::to_string(c.allowed));
        EXPECT_EQ(back[15], std::to_string(c.credit + 5));
    }
}

TEST_F(Sfdoors, NumbersAreReadAsFarAsTheirFieldsHoldThem) {
    lines l = samples::sfdoors();
    l[11] = "x3";         // 12: no number
    l[12] = " -3 files";  // 13: a leading integer with a sign
    l[23] = "259";        // 24: 8 bits
    l[26] = "10485760";   // 27: bytes, as one host writes them
    l[27] = "20971520";   // 28
    l[28] = "abc";        // 29 and 30: numbers the program does not read
    l[29] = "";
    read(joined(l));
    EXPECT_EQ(user.uploads, 0);
    EXPECT_EQ(user.downloads, 0);
    EXPECT_EQ(pcbsys.time_allowed, 60);  // line 14 is still line 14
    EXPECT_EQ(pcbsys.node_number, 255);
    EXPECT_EQ(pcbsys.download_kbytes, 32767);
    EXPECT_EQ(split(written()), l);  // none truncated to its field
    pcbsys.download_kbytes = 100;
    EXPECT_EQ(split(written())[26], "100");
}

}  // namespace
