// The visit's time, in whole minutes after midnight with one pass through midnight, kept
// in the time fields of pcbsys so that the host sees the result. "Now" is the time of day
// as the program counts it (support::minutes_now), which no setting of the wall clock moves.
#pragma once

#include <cstdint>

namespace caller {

inline bool event_announce = true;  // the event reduction has not been announced yet

void init_time_accounting();
// Minutes since logon.
std::int16_t minutes_used();
// Minutes the caller has left; also kept in pcbsys.minutes_left.
std::int16_t minutes_left();
// The minutes left as a host gets them back: never fewer than none, also for a visit that
// ran past its time (in chat, say).
std::int16_t minutes_left_for_host();
// Minutes until the caller must make way for the scheduled event; 9999 without one.
std::int16_t minutes_to_event();
// Cuts the time back to the event (announced once). With `warn`: whether the caller's time
// now ends with the event; without: whether the event time itself has come.
bool check_event(bool warn);
// Adds (or takes) whole minutes; a positive credit is cut back to a near event.
void add_time_credit(std::int32_t seconds);

}  // namespace caller
