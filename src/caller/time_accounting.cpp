#include "caller/time_accounting.h"

#include "caller/caller_state.h"
#include "support/dates.h"

namespace caller {

std::int16_t minutes_used() {
    int now = support::minutes_now();
    if (now < pcbsys.logon_minute) now += 1440;
    return static_cast<std::int16_t>(now - pcbsys.logon_minute);
}

std::int16_t minutes_left() {
    pcbsys.minutes_left = static_cast<std::int16_t>(
        pcbsys.time_allowed - minutes_used() + pcbsys.conference_add_time +
        pcbsys.credit_minutes + pcbsys.time_used_today);
    return pcbsys.minutes_left;
}

}  // namespace caller
