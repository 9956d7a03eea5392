// CALLINFO.BBS in and out, in both layouts: the caller state from the lines and the fixed
// values, and a write-back that brings only six lines up to date (the minutes alone in the
// hosts' layout).
#include <gtest/gtest.h>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "fixtures/drop_file_samples.h"
#include "platform/os/clock.h"
#include "visit/callinfo.h"
#include "visit/visit_start.h"

using namespace caller;
using fixtures::joined;
using fixtures::lines;
using fixtures::padded;
using fixtures::split;

namespace {

// Feeds sample CALLINFO.BBS lines through the reader into the global caller state, then through
// the writer back to lines. The fixture gets the file name, reader and writer; read() takes the
// joined lines in, and written() gives the file's text after the write-back, which split() makes
// comparable line by line. Tests change the caller state or move the test clock between the two,
// so a difference in the lines shows what the writer brought up to date. Line numbers in the
// comments count from 1, the indexes from 0.
class Callinfo : public fixtures::drop_file_test {
  protected:
    Callinfo() : drop_file_test({"CALLINFO.BBS", visit::read_callinfo, visit::write_callinfo}) {}
};

TEST_F(Callinfo, CallerStateFromEveryLineAndTheFixedValues) {
    // The file is only prepared here and the reader called by hand below, so that stale values can
    // be set in between. Without them, a reader that left these fields alone could pass on what
    // the reset had put there.
    prepare(joined(samples::callinfo()));
    // What the reader fixes, whatever the caller state held before.
    set_field(user.last_date_on, "800101");
    set_field(user.expiry_date, "991231");
    set_field(user.comment, "AN OLD COMMENT");
    user.times_on = 9;
    user.last_conference = 4;
    current_conference = 4;
    visit::read_callinfo();
    EXPECT_EQ(visit::io_status, 0);

    // padded() compares the whole fixed-width field, so the blanks at the end count: a password of
    // 6 letters is followed by 6 blanks.
    EXPECT_EQ(padded(pcbsys.display_flag), "-1");
    EXPECT_EQ(padded(pcbsys.printer_flag), "00");
    EXPECT_EQ(padded(pcbsys.page_bell_flag), "00");
    EXPECT_EQ(padded(pcbsys.caller_alarm_flag), "00");
    EXPECT_EQ(padded(user.last_date_on), "261221");  // today, on the test clock
    EXPECT_EQ(padded(user.expiry_date), "261221");
    EXPECT_EQ(user.expert_mode, 'N');
    EXPECT_EQ(pcbsys.conference, 0);
    EXPECT_EQ(user.last_conference, 0);
    EXPECT_EQ(user.last_conference_word, 0);
    EXPECT_EQ(current_conference, 0);
    EXPECT_EQ(user.times_on, 0);
    EXPECT_EQ(padded(pcbsys.event_time), "     ");
    EXPECT_EQ(padded(pcbsys.logon_time), "     ");
    EXPECT_EQ(padded(user.comment), std::string(30, ' '));

    // The lines it shares with SFDOORS.DAT are read alike (drop_files_test.cpp); these give
    // more here.
    EXPECT_EQ(caller_name, "JOHN Q PUBLIC");
    EXPECT_EQ(padded(user.password), "SECRET      ");
    EXPECT_EQ(first_name, "JOHN");
    EXPECT_EQ(padded(pcbsys.port_speed), "57600");
    EXPECT_EQ(baud_text, "57600");
    EXPECT_EQ(pcbsys.graphics_mode, 'Y');
    EXPECT_TRUE(graphics_on);
    EXPECT_EQ(security_level, 50);
    EXPECT_EQ(pcbsys.credit_minutes, 0);
    EXPECT_EQ(padded(pcbsys.error_corrected_flag), "-1");
    EXPECT_TRUE(network);
    EXPECT_EQ(*node_name, "3");
    EXPECT_EQ(padded(user.data_phone), "217-555-0100 ");
}

TEST_F(Callinfo, WriteBackChangesOnlyItsSixLinesAndOnlyWhenChanged) {
    lines original = samples::callinfo();
    read(joined(original));
    // The clock takes milliseconds: 15 * 60 * 1000 is 15 minutes, which the writer takes off the
    // minutes left.
    platform::advance_test_clock(15 * 60 * 1000);
    // Fields whose lines go back as read...
    pcbsys.user_number = 43;
    set_field(pcbsys.full_name, "JANE DOE");
    pcbsys.com_port = '3';
    pcbsys.graphics_mode = 'N';
    pcbsys.time_allowed = 70;
    pcbsys.node_number = 4;
    set_field(user.city, "PEORIA");
    // ...and those it brings up to date.
    user.security = 0;
    user.uploads = 4;
    user.downloads = 15;
    pcbsys.download_kbytes = 600;
    lines expected = original;
    expected[6] = "40";  // 45 at the start, 10 more allowed, 15 used
    expected[10] = "0";
    expected[11] = "4";
    expected[12] = "15";
    expected[26] = "600";
    EXPECT_EQ(split(written()), expected);
}

TEST_F(Callinfo, MinutesLeftKeepTheCredit) {
    lines l = samples::callinfo();
    l[6] = "50";
    l[15] = "10";
    read(joined(l));
    EXPECT_EQ(minutes_left(), 50);
    EXPECT_EQ(split(written()), l);  // the credit is part of line 7's minutes
    // 15 minutes on and a sysop's credit of 2: line 16 holds the credit at exit.
    platform::advance_test_clock(15 * 60 * 1000);
    add_time_credit(120);
    lines back = split(written());
    EXPECT_EQ(back[6], "37");
    EXPECT_EQ(back[15], "12");
}

TEST_F(Callinfo, YesNoLinesAndTheNode) {
    struct flag_case {
        std::size_t line;  // from 1
        std::string text;
        char graphics;
        std::string corrected;
    };
    const flag_case cases[] = {
        {10, "1", 'Y', "-1"},    {10, "-1", 'Y', "-1"},   {10, "1 ", 'Y', "-1"},
        {10, "TRUE", 'Y', "-1"}, {10, "01", 'N', "-1"},   {10, "", 'N', "-1"},
        {21, "Y", 'Y', "-1"},    {21, " -1 ", 'Y', "-1"}, {21, "1", 'Y', "-1"},
        {21, "N", 'Y', "00"},    {21, "0", 'Y', "00"},    {21, "maybe", 'Y', "00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + ": '" + c.text + "'");
        lines l = samples::callinfo();
        l[c.line - 1] = c.text;
        read(joined(l));
        EXPECT_EQ(pcbsys.graphics_mode, c.graphics);
        EXPECT_EQ(graphics_on, c.graphics == 'Y');
        EXPECT_EQ(padded(pcbsys.error_corrected_flag), c.corrected);
        // The lines go back exactly as they came, so " -1 " keeps its blanks and "TRUE" is not
        // rewritten as a digit.
        EXPECT_EQ(split(written()), l);
    }
    struct node_case {
        std::string line;
        int node;
        bool network;
    };
    // A node above 255 is held at 255; cut to a byte, 259 would have become 3. An empty line
    // counts as node 0, which means no network. The file keeps its "259", whatever the caller
    // state holds.
    for (const auto& c : {node_case{"0", 0, false}, {"", 0, false}, {"259", 255, true}}) {
        SCOPED_TRACE("line 24: " + c.line);
        lines l = samples::callinfo();
        l[23] = c.line;
        read(joined(l));
        EXPECT_EQ(pcbsys.node_number, c.node);
        EXPECT_EQ(network, c.network);
        EXPECT_EQ(*node_name, std::to_string(c.node));
        EXPECT_EQ(split(written())[23], c.line);
    }
}

TEST_F(Callinfo, HostsLayout) {
    read(joined(samples::callinfo_hosts()));
    // The reader tells the layouts apart itself and leaves its choice in this flag.
    EXPECT_TRUE(visit::callinfo_hosts_layout);
    EXPECT_EQ(caller_name, "John Q Public");
    EXPECT_EQ(first_name, "John");
    EXPECT_EQ(padded(pcbsys.first_name), "John           ");
    EXPECT_EQ(field_text(user.city), "Springfield, IL");
    EXPECT_EQ(user.security, 50);
    EXPECT_EQ(security_level, 50);
    EXPECT_EQ(minutes_left(), 45);
    EXPECT_EQ(pcbsys.time_allowed, 45);
    // Minutes since midnight: 720 is 12:00 on the test clock.
    EXPECT_EQ(pcbsys.logon_minute, 720);  // the visit begins now
    EXPECT_TRUE(graphics_on);
    EXPECT_EQ(field_text(user.password), "SECRET");
    EXPECT_EQ(pcbsys.user_number, 42);
    EXPECT_EQ(field_text(user.home_phone), "217-555-0100");
    EXPECT_EQ(field_text(user.data_phone), "217-555-0100");
    EXPECT_EQ(user.expert_mode, 'Y');
    EXPECT_EQ(user.times_on, 12);
    EXPECT_EQ(user.page_length, 23);
    EXPECT_EQ(user.uploads, 3);
    EXPECT_EQ(user.downloads, 14);
    EXPECT_EQ(com_port, 1);
    EXPECT_EQ(pcbsys.com_port, '1');
    EXPECT_EQ(baud_text, "57600");
    EXPECT_EQ(field_text(pcbsys.connect_speed), "57600");
    EXPECT_EQ(pcbsys.node_number, 3);
    EXPECT_TRUE(network);

    // What the visit changes, but the minutes, stays in the program.
    platform::advance_test_clock(15 * 60 * 1000);
    user.security = 0;
    user.uploads = 9;
    lines expected = samples::callinfo_hosts();
    expected[4] = "30";
    EXPECT_EQ(split(written()), expected);
}

TEST_F(Callinfo, HostsLayoutVariants) {
    struct variant_case {
        std::string name;
        lines contents;
        int port;
        int node;
        std::string speed;
        bool colour, expert;
    };
    lines no_birth = samples::callinfo_hosts();
    no_birth.erase(no_birth.begin() + 29);
    lines short_one = samples::callinfo_hosts();
    short_one.resize(31);
    short_one[28] = "1";
    lines local = samples::callinfo_hosts();
    // LOCAL stands where a speed could, and gives port -1, yet the speed text is still 57600.
    local[27] = "LOCAL";
    local[5] = "MONO";
    local[18] = "NOVICE";
    const variant_case cases[] = {
        {"35 lines without the birth date", no_birth, 1, 3, "57600", true, true},
        {"31 lines, port 1", short_one, 1, 0, "57600", true, true},
        {"a local caller in mono", local, -1, 3, "57600", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        read(joined(c.contents));
        EXPECT_EQ(com_port, c.port);
        EXPECT_EQ(pcbsys.node_number, c.node);
        EXPECT_EQ(baud_text, c.speed);
        EXPECT_EQ(graphics_on, c.colour);
        EXPECT_EQ(user.expert_mode, c.expert ? 'Y' : 'N');
        EXPECT_EQ(user.security, 50);
        // No time passes between reading and writing, so even the minutes line must come back as
        // it was, and with it the number of lines: a short file is not filled up.
        EXPECT_EQ(split(written()), c.contents);
    }
}

}  // namespace
