// The visit's minutes, the scheduled event and the time limit.
#include <gtest/gtest.h>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "fixtures/module_state.h"
#include "fixtures/typed_keys.h"
#include "platform/os/clock.h"
#include "sysop/chat.h"
#include "term/prompts.h"
#include "term/visit_warnings.h"

using namespace caller;

namespace {

class TimeAccounting : public testing::Test {
  protected:
    void SetUp() override { fixtures::reset_modules(); }
    void TearDown() override { platform::use_real_clock(); }

    // Logon at 23:50, 60 minutes allowed, now 00:10.
    void logon_2350_now_0010() {
        // 00:10 is minute 10 and the logon minute is 1430; the difference of -1420 plus 1440 gives
        // 20 minutes used.
        platform::use_test_clock(2026, 12, 22, 0, 10, 0);
        fixtures::start_visit(60);
        pcbsys.logon_minute = 23 * 60 + 50;
    }
    void event_at(std::string_view start, int lead) {
        event_enabled = true;
        event_start = start;
        event_lead = static_cast<std::int16_t>(lead);
    }
};

TEST_F(TimeAccounting, MinutesPassMidnightOnce) {
    logon_2350_now_0010();
    EXPECT_EQ(minutes_used(), 20);
    EXPECT_EQ(minutes_left(), 40);
    EXPECT_EQ(pcbsys.minutes_left, 40);
    pcbsys.credit_minutes = 5;
    pcbsys.conference_add_time = -3;
    pcbsys.time_used_today = 2;
    // 60 - 20 + 5 - 3 + 2: the credit, the conference time and, whatever its name suggests,
    // time_used_today are all added to the time allowed.
    EXPECT_EQ(minutes_left(), 44);
}

// The host's clock set while the caller is on (by NTP, by hand, the end of summer time):
// the visit's minutes go on as they really pass, whatever the wall clock says.
TEST_F(TimeAccounting, WallClockSetBackOrForthMovesNoMinute) {
    struct step_case {
        std::string name;
        std::int64_t step_ms;
    };
    const step_case cases[] = {{"two minutes back", -120000},
                               {"two minutes forward", 120000},
                               {"an hour back, as summer time ends", -3600000},
                               {"a day forward", 86400000}};
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::reset_modules();
        exit_mode = '-';
        fixtures::start_visit(60);
        platform::advance_test_clock(30 * 1000);
        platform::step_test_wall_clock(c.step_ms);
        EXPECT_EQ(minutes_used(), 0);
        EXPECT_EQ(minutes_left(), 60);
        term::check_time_limit();
        EXPECT_FALSE(end_requested);
        platform::advance_test_clock(31 * 1000);  // a minute since logon
        EXPECT_EQ(minutes_used(), 1);
        EXPECT_EQ(minutes_left(), 59);
        EXPECT_EQ(minutes_left_for_host(), 59);
    }
}

TEST_F(TimeAccounting, HostIsNeverGivenMinutesBelowNone) {
    fixtures::start_visit(2);
    term::chat_active = true;  // the time runs out in chat, which the limit does not end
    platform::advance_test_clock(5 * 60 * 1000);
    EXPECT_EQ(minutes_left(), -3);
    EXPECT_EQ(minutes_left_for_host(), 0);
    term::chat_active = false;
}

TEST_F(TimeAccounting, EventAfterMidnight) {
    logon_2350_now_0010();
    event_at("00:30", 5);
    // The event is 20 minutes away, less the lead of 5.
    EXPECT_EQ(minutes_to_event(), 15);
    event_at("0a:30", 0);  // a part that is not a number counts as 0
    // The hour 0a counts as 0, which leaves 00:30, and with no lead that is 20 minutes away.
    EXPECT_EQ(minutes_to_event(), 1440 + 30 - (1440 + 10));
    event_enabled = false;
    EXPECT_EQ(minutes_to_event(), 9999);
    EXPECT_FALSE(check_event(true));
}

TEST_F(TimeAccounting, EventReducesTheTimeOnceWithOneAnnouncement) {
    logon_2350_now_0010();
    pcbsys.time_allowed = 80;  // 60 minutes left
    event_at("00:30", 5);
    fixtures::typed_keys screen;
    // The event is 15 minutes off and 60 are left, so the cut is booked as 15 - 60 = -45 in
    // conference_add_time. The second call finds 15 left, has nothing to cut and prints nothing,
    // yet still returns true.
    EXPECT_TRUE(check_event(true));
    EXPECT_EQ(minutes_left(), 15);
    EXPECT_EQ(pcbsys.conference_add_time, -45);
    EXPECT_EQ(screen.shown(),
              "Time limit reduced from (60) because an event is scheduled in 15 minutes.\r\n");
    EXPECT_TRUE(check_event(true));
    EXPECT_EQ(minutes_left(), 15);
    EXPECT_EQ(screen.shown(), "");
    EXPECT_FALSE(check_event(false));  // the event time itself has not come
    // With the earlier cut taken back, 60 minutes are left again; the event is still reported, but
    // the time is not reduced.
    event_no_reduction = true;
    pcbsys.conference_add_time = 0;
    EXPECT_TRUE(check_event(true));  // no cut: 60 minutes left run past the event
    EXPECT_EQ(minutes_left(), 60);
}

// An event nearer than its lead: the announcement counts no minutes, and the time is up.
TEST_F(TimeAccounting, EventCloserThanItsLeadIsAnnouncedAsNoMinutes) {
    logon_2350_now_0010();
    pcbsys.time_allowed = 80;
    event_at("00:14", 5);
    fixtures::typed_keys screen;
    EXPECT_TRUE(check_event(true));
    EXPECT_EQ(minutes_left(), -1);
    EXPECT_EQ(screen.shown(),
              "Time limit reduced from (60) because an event is scheduled in 0 minutes.\r\n");
}

TEST_F(TimeAccounting, EventDueAtItsTime) {
    platform::use_test_clock(2026, 12, 21, 2, 0, 0);
    fixtures::start_visit(600);
    pcbsys.logon_minute = 60;
    event_at("02:00", 5);
    // With false the lead is left out and just the event time counts: at 02:00 an event at 02:00
    // is due and one at 02:01 is not, though its lead of 5 has begun.
    EXPECT_TRUE(check_event(false));
    event_at("02:01", 5);
    EXPECT_FALSE(check_event(false));
}

TEST_F(TimeAccounting, CreditsInWholeMinutes) {
    fixtures::start_visit(30);
    struct credit_case {
        std::int32_t seconds;
        std::int16_t minutes;
    };
    // Seconds become minutes by rounding toward zero: -59 gives 0 and -61 gives -1, where rounding
    // down would give -1 and -2.
    for (const auto& c : {credit_case{59, 0}, {-59, 0}, {-61, -1}, {300, 5}, {-300, -5}, {60, 1}}) {
        pcbsys.credit_minutes = 0;
        add_time_credit(c.seconds);
        EXPECT_EQ(pcbsys.credit_minutes, c.minutes) << c.seconds;
    }
}

// Extra time near the limit of the 16-bit fields stays the most there is, never wraps
// into a visit that has run out.
TEST_F(TimeAccounting, MinutesAndCreditsStopAtTheirLimit) {
    struct limit_case {
        std::int16_t allowed, credit, added_today;
        std::int32_t seconds;
        std::int16_t credit_after, left_after;
    };
    // The sums are held between -32768 and 32767: 32765 + 5 stays at 32767, while 100 - 32768 is
    // in range and gives -32668. In the last row the credit drops to 32762, but the total is still
    // over the limit.
    constexpr limit_case cases[] = {
        {32767, 0, 0, 300, 5, 32767},  // the sysop's Up at the most there is
        {32765, 0, 0, 300, 5, 32767},
        {32000, 32767, 0, 300, 32767, 32767},    // the credit itself at its limit
        {100, -32768, 0, -300, -32768, -32668},  // and at its lower one
        {-32768, -32768, -32768, 0, -32768, -32768},
        {32767, 32767, 32767, -300, 32762, 32767},
    };
    exit_mode = '-';
    fixtures::typed_keys screen;
    for (const auto& c : cases) {
        fixtures::start_visit(c.allowed);
        pcbsys.credit_minutes = c.credit;
        pcbsys.time_used_today = c.added_today;
        add_time_credit(c.seconds);
        EXPECT_EQ(pcbsys.credit_minutes, c.credit_after) << c.allowed << " " << c.seconds;
        EXPECT_EQ(minutes_left(), c.left_after) << c.allowed << " " << c.seconds;
        term::check_time_limit();
        EXPECT_EQ(end_requested, c.left_after <= 0) << c.allowed << " " << c.seconds;
        end_requested = false;
    }
}

TEST_F(TimeAccounting, PositiveCreditIsCutBackToTheEvent) {
    logon_2350_now_0010();
    pcbsys.time_allowed = 30;  // 10 left, event in 15
    event_at("00:30", 5);
    // 600 seconds are 10 minutes, which would make 20 left; that runs past the event, so 5 are
    // taken off again.
    add_time_credit(600);
    EXPECT_EQ(minutes_left(), 15);
}

TEST_F(TimeAccounting, TimeLimitEndsOnlyHostEnteredVisits) {
    struct limit_case {
        char exit_mode;
        bool chat;
        bool ends;
    };
    for (const auto& c : {limit_case{'-', false, true},
                          {'N', false, true},
                          {'K', false, false},
                          {'G', false, false},
                          {'-', true, false}}) {
        // A fresh state for each row, since end_requested stays set once the limit has ended a
        // visit.
        fixtures::reset_modules();
        fixtures::start_visit(0);
        exit_mode = c.exit_mode;
        term::chat_active = c.chat;
        fixtures::typed_keys screen;
        term::check_time_limit();
        EXPECT_EQ(end_requested, c.ends) << c.exit_mode << c.chat;
        EXPECT_EQ(screen.shown().find("Time Limit Exceeded!") != std::string::npos, c.ends);
    }
    // The last row leaves the chat flag on, which could keep the limit from ending a visit in a
    // later test.
    term::chat_active = false;
}

TEST_F(TimeAccounting, TimePrefix) {
    logon_2350_now_0010();
    // Called for what it stores: it puts the 40 minutes into pcbsys.minutes_left before the prefix
    // is shown.
    minutes_left();
    fixtures::typed_keys screen;
    term::show_time_prefix(true);
    EXPECT_EQ(screen.shown(), "(20 used, 40 left) ");
    term::show_time_prefix(false);
    EXPECT_EQ(screen.shown(), "(40 left) ");
}

}  // namespace
