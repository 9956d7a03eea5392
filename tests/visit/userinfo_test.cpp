// USERINFO.DAT in and out: the few fields it gives, a caller without a level on the line the
// program is wired to, and a write-back of three lines.
#include <gtest/gtest.h>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "fixtures/drop_file_samples.h"
#include "platform/os/clock.h"
#include "visit/userinfo.h"
#include "visit/visit_start.h"

using namespace caller;
using fixtures::joined;
using fixtures::lines;
using fixtures::padded;
using fixtures::split;

namespace {

class Userinfo : public fixtures::drop_file_test {
  protected:
    Userinfo() : drop_file_test({"USERINFO.DAT", visit::read_userinfo, visit::write_userinfo}) {}
};

TEST_F(Userinfo, CallerStateFromEveryLine) {
    read(joined(samples::userinfo()));
    EXPECT_EQ(visit::io_status, 0);
    EXPECT_EQ(padded(pcbsys.display_flag), "-1");
    EXPECT_EQ(padded(pcbsys.printer_flag), "00");
    EXPECT_EQ(padded(pcbsys.page_bell_flag), "00");
    EXPECT_EQ(padded(pcbsys.caller_alarm_flag), "00");
    EXPECT_EQ(padded(pcbsys.connect_speed), "38400");
    EXPECT_EQ(padded(pcbsys.port_speed), "38400");
    EXPECT_EQ(baud_text, "38400");
    EXPECT_EQ(padded(pcbsys.full_name), "JOHN Q PUBLIC            ");
    EXPECT_EQ(caller_name, "JOHN Q PUBLIC");
    EXPECT_EQ(pcbsys.graphics_mode, 'Y');
    EXPECT_EQ(pcbsys.conference, 7);
    EXPECT_EQ(user.last_conference, 7);
    EXPECT_EQ(user.last_conference_word, 7);
    EXPECT_EQ(current_conference, 7);
    EXPECT_EQ(user.downloads, 14);
    EXPECT_EQ(pcbsys.download_kbytes, 512);
    EXPECT_EQ(padded(pcbsys.error_corrected_flag), "-1");
    // No level: doors that ask for one are refused, and the exit code is 0.
    EXPECT_EQ(user.security, 0);
    EXPECT_EQ(security_level, 0);
    EXPECT_EQ(first_name, "");
    EXPECT_TRUE(graphics_on);  // line 4 says colour
    EXPECT_EQ(com_port, 1);    // the line the program is wired to
    // The visit is allowed the minutes of line 8, from now.
    EXPECT_EQ(pcbsys.minutes_left, 45);
    EXPECT_EQ(minutes_left(), 45);
    EXPECT_EQ(pcbsys.time_allowed, 45);
    EXPECT_EQ(pcbsys.credit_minutes, 0);
    EXPECT_EQ(pcbsys.logon_minute, 720);
}

TEST_F(Userinfo, WriteBackChangesOnlyItsThreeLines) {
    lines original = samples::userinfo();
    read(joined(original));
    platform::advance_test_clock(15 * 60 * 1000);
    add_time_credit(120);
    set_field(pcbsys.full_name, "JANE DOE");
    set_field(pcbsys.connect_speed, "2400");
    pcbsys.graphics_mode = 'N';
    current_conference = 2;
    user.downloads = 20;
    pcbsys.download_kbytes = 1024;
    lines expected = original;
    expected[7] = "32";  // 45, 15 used, 2 credited
    expected[16] = "20";
    expected[17] = "1024";
    EXPECT_EQ(split(written()), expected);
}

TEST_F(Userinfo, GraphicsAndErrorCorrectionLines) {
    struct flag_case {
        std::string text;
        bool on;  // as line 4 and as line 5
    };
    for (const auto& c : {flag_case{"Y", true},
                          {"YES", true},
                          {"yes", true},
                          {" TRUE", true},
                          {"1", true},
                          {"-1", true},
                          {"YEAH", true},  // not a yes/no word, but holds a Y
                          {"N", false},
                          {"0", false},
                          {"FALSE", false},
                          {"", false}}) {
        SCOPED_TRACE("'" + c.text + "'");
        lines l = samples::userinfo();
        l[3] = c.text;
        l[4] = c.text;
        read(joined(l));
        EXPECT_EQ(pcbsys.graphics_mode, c.on ? 'Y' : 'N');
        EXPECT_EQ(graphics_on, c.on);
        EXPECT_EQ(padded(pcbsys.error_corrected_flag), c.on ? "-1" : "00");
        EXPECT_EQ(split(written()), l);
    }
}

}  // namespace
