// A PCBoard caller's log-off bookkeeping: the user record's date, time and minutes, the
// host's log-off screen, the visit in the caller log, and the scheduled event.
#pragma once

#include <cstdint>
#include <string_view>

namespace menu {

// The row that closes every entry of the caller log.
constexpr std::string_view caller_log_rule =
    "**************************************************************";

void log_off();
// Shows and logs the minutes used, then the log-off line.
void usage_log(std::int16_t minutes);

}  // namespace menu
