#include "caller/time_accounting.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "platform/os/checked_number.h"
#include "support/dates.h"
#include "support/message_args.h"
#include "support/notices.h"

namespace caller {

namespace {
// Sums of minutes as the 16-bit time fields hold them: beyond their range they stay at the
// nearest end, so extra time never wraps into none.
std::int16_t minutes_held(std::int64_t minutes) {
    // 40000 is held as 32767, where a plain cast would give -25536.
    return platform::saturated<std::int16_t>(minutes);
}

bool adding_time_credit = false;  // re-entry guard: a nested call returns at once

// A part of the event time that is not a number counts as 0.
int time_part(std::string_view s) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole piece must be a number: "5:" stops at the colon and counts as 0.
    return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}
}  // namespace

void init_time_accounting() {
    event_announce = true;
    adding_time_credit = false;
}

std::int16_t minutes_used() {
    int now = support::minutes_now();
    // Logon at 1430 and now 10 gives 1450 - 1430 = 20 minutes.
    if (now < pcbsys.logon_minute) now += 1440;
    return static_cast<std::int16_t>(now - pcbsys.logon_minute);
}

std::int16_t minutes_left() {
    pcbsys.minutes_left =
        minutes_held(std::int32_t{pcbsys.time_allowed} - minutes_used() +
                     pcbsys.conference_add_time + pcbsys.credit_minutes + pcbsys.time_used_today);
    return pcbsys.minutes_left;
}

std::int16_t minutes_left_for_host() { return std::max<std::int16_t>(minutes_left(), 0); }

std::int16_t minutes_to_event() {
    if (!event_enabled) return 9999;
    std::string_view start = event_start;
    // "05:30" gives 5 * 60 + 30 = 330; the min keeps substr from throwing on a short text.
    int event = time_part(start.substr(0, 2)) * 60 +
                time_part(start.substr(std::min<std::size_t>(3, start.size()), 2));
    if (event < pcbsys.logon_minute) event += 1440;
    int now = support::minutes_now();
    if (now < pcbsys.logon_minute) now += 1440;
    return minutes_held(event - (now + event_lead));
}

bool check_event(bool warn) {
    if (!event_enabled) return false;
    if (!event_no_reduction && minutes_to_event() < minutes_left()) {
        if (event_announce) {
            // An event nearer than its lead leaves no minutes, not a count that wraps.
            support::msg_arg5 =
                static_cast<std::uint16_t>(std::max<std::int16_t>(minutes_to_event(), 0));
            support::notice_line(
                "$WHITE$Time limit reduced from ($TIME$) because an event is scheduled in $5W$ "
                "minutes.");
            event_announce = false;
        }
        pcbsys.conference_add_time = minutes_held(std::int32_t{pcbsys.conference_add_time} +
                                                  minutes_to_event() - pcbsys.minutes_left);
    }
    if (warn) return minutes_left() >= minutes_to_event();
    return minutes_to_event() + event_lead < 1;
}

void add_time_credit(std::int32_t seconds) {
    if (adding_time_credit) return;
    adding_time_credit = true;
    // Division drops the part minute towards zero: 119 adds 1, -119 takes 1.
    std::int32_t minutes = seconds / 60;
    pcbsys.credit_minutes = minutes_held(std::int32_t{pcbsys.credit_minutes} + minutes);
    if (minutes > 0) check_event(true);
    adding_time_credit = false;
}

}  // namespace caller
