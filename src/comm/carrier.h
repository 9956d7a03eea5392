// Carrier supervision, hang-up and the modem's off-hook command.
#pragma once

#include <cstdint>

namespace comm {

constexpr std::int32_t carrier_grace_ms = 1000;  // a modem's drop this short ends the visit quietly
constexpr std::int32_t hang_up_slow_ms = 5000;   // the modem still empties its buffer
constexpr std::int32_t hang_up_ms = 500;
constexpr std::int32_t response_silence_seconds = 5;
constexpr int off_hook_attempts = 6;

inline bool carrier_guard = false;  // carrier_check is running (its message calls it again)

// Ends the visit when a remote caller's carrier is gone, or when the host told the
// program to end (SIGHUP or SIGTERM, which a remote line shows as a lost carrier).
void carrier_check();
// Drains the port, gives the modem time, drops DTR. A line without a modem, or one that
// is already gone, gets no waits: they serve only a modem, and would hold the caller's
// data back.
void hang_up();
// Takes the modem off-hook with the host's command, checking for "OK".
void go_off_hook();
// One line of the modem's answer in input_line; "?" after five seconds of silence.
void read_response();

}  // namespace comm
