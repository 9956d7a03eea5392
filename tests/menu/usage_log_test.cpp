// The PCBoard log-off: the user record, the caller log's lines, the scheduled event.
#include <gtest/gtest.h>
#include <unistd.h>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "menu/door_menu.h"
#include "menu/usage_log.h"
#include "platform/os/clock.h"
#include "term/output.h"
#include "visit/visit_end.h"

using namespace caller;

namespace {

// Builds a caller's state in memory, runs log_off() and checks what it leaves: the user record,
// the caller log, the screen and the event's batch file. Most tests start from
// leaving_after_midnight() and change single fields before the call. The expected log lines are
// padded to 62 columns and end in CR LF. Each test runs inside its scratch directory, because the
// event's files are named without a path.
std::string log_line(std::string_view text) {
    std::string line(text);
    line.resize(62, ' ');
    return line + "\r\n";
}

class UsageLog : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(::chdir(dir.path().c_str()), 0); }
    void TearDown() override {
        // This runs before dir is destroyed, so the process no longer stands in the scratch
        // directory by then.
        ASSERT_EQ(::chdir("/"), 0);
        platform::use_real_clock();
    }
    // A caller who logged on at 23:50 yesterday, leaving at 00:10.
    void leaving_after_midnight() {
        fixtures::reset_modules({"PORTICO.CFG", dir.path()});
        platform::use_test_clock(2026, 12, 22, 0, 10, 0);
        fixtures::start_visit(60);
        // Minute 1430 of the day, the same moment as the "23:50" text below; keep the two in step.
        pcbsys.logon_minute = 23 * 60 + 50;
        set_field(pcbsys.logon_time, "23:50");
        set_field(user.last_date_on, "261221");
        user.minutes_today = 30;
        caller_name = "JOHN DOE";
        support::savestr(caller_log, dir.at("CALLER"));
        support::savestr(closing_file, dir.at("LOGOFF"));
        // The semicolon is not shown, a blank stands before the text instead, and $NAME$ becomes
        // the caller's name.
        dir.write("LOGOFF", ";listing line\r\nBye $NAME$\r\n");
    }

    fixtures::temp_dir dir;
};

TEST_F(UsageLog, MidnightVisitLogsTwentyOneMinutes) {
    leaving_after_midnight();
    pcbsys.credit_minutes = 5;
    std::string shown = fixtures::stdout_of([] { menu::log_off(); });
    EXPECT_EQ(field_text(user.last_date_on), "261222");
    EXPECT_EQ(std::string(user.last_time_on.data(), 5), "23:50");
    // Minutes 0 to 10 of the new day make 11, and the 30 stored for yesterday are dropped, which
    // leaves 6.
    EXPECT_EQ(user.minutes_today, 11 - 5);  // a new day: today's minutes only, less the credit
    // From 23:50 to 00:10 is 10 + 1440 - 1430 = 20 minutes, and the starting minute counts too,
    // hence 21. The credit is not taken off in the log.
    EXPECT_EQ(dir.read("CALLER"), log_line("      Minutes Used: 21") +
                                      log_line("12-22-26 (00:10)  JOHN DOE Off Thru Portico") +
                                      log_line(std::string(62, '*')));
    EXPECT_NE(shown.find(" listing line"), std::string::npos);  // the log-off screen
    EXPECT_NE(shown.find("Bye JOHN DOE"), std::string::npos);
    EXPECT_LT(term::line_count, -9000);  // no page pausing for the rest of the run
    EXPECT_EQ(protocol_index, -77);
    EXPECT_FALSE(visit::event_ran);
}

TEST_F(UsageLog, SameMinuteAndSameDay) {
    fixtures::reset_modules({"PORTICO.CFG", dir.path()});
    fixtures::start_visit(60);
    set_field(user.last_date_on, "261221");  // the test clock's day
    user.minutes_today = 30;
    pcbsys.credit_minutes = 5;
    platform::advance_test_clock(30 * 60 * 1000 - 60 * 1000);  // 29 minutes on
    menu::log_off();
    // The 29 minutes that passed count as 30 with the starting one. On the same day they add to
    // the stored 30, so 55 remain after the credit.
    EXPECT_EQ(user.minutes_today, 30 + 30 - 5);
}

TEST_F(UsageLog, NodeSuffixQuickLogOffAndSysopMark) {
    leaving_after_midnight();
    network = true;
    support::savestr(node_name, "3");
    mark_sysop_exit = true;
    // Starts blank so that the X checked at the end can only come from the log-off.
    pcbsys.sysop_flag = ' ';
    menu::command_line_rest = "Q";  // goodbye typed as G Q
    std::string shown = fixtures::stdout_of([] { menu::log_off(); });
    // The quick log-off skips the closing screen, but the log is still written.
    EXPECT_EQ(shown.find("Bye"), std::string::npos);
    // The node takes the place between the two blanks that a single-node board has after the time.
    EXPECT_NE(dir.read("CALLER").find(log_line("12-22-26 (00:10) (3) JOHN DOE Off Thru Portico")),
              std::string::npos);
    EXPECT_EQ(pcbsys.sysop_flag, 'X');
}

TEST_F(UsageLog, DueEventMovesItsBatchFile) {
    leaving_after_midnight();
    event_enabled = true;
    // The same minute as the test clock, so the event is due at the log-off.
    event_start = "00:10";
    dir.write("EVENT.SYS", "run the event\r\n");
    menu::log_off();
    EXPECT_TRUE(visit::event_ran);
    EXPECT_FALSE(dir.exists("EVENT.SYS"));
    EXPECT_EQ(dir.read("EVENT.BAT"), "run the event\r\n");
    std::string log = dir.read("CALLER");
    // Searching for both lines as one string also checks that the event's line stands directly
    // before the closing stars.
    EXPECT_NE(
        log.find(log_line("      Scheduled Event ran at 00:10") + log_line(std::string(62, '*'))),
        std::string::npos);
}

}  // namespace
