// The PC clock: local date and time with hundredths, the BIOS tick count, and sleeping.
// Tests may put the process on a virtual clock that sleeping advances at once.
#pragma once

#include <cstdint>

namespace platform {

struct local_time {
    int year = 0;  // four digits
    int month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

local_time now_local();
// Milliseconds of a clock that never jumps.
std::int64_t monotonic_ms();
// Milliseconds of the host's own clock, which the virtual clock does not stop: for work
// whose rate is a matter of the processor's time.
std::int64_t host_monotonic_ms();
// The time of day that the program counts the visit's minutes and seconds by, in
// milliseconds after midnight: the wall clock read once, when the run starts, then moved on
// by the monotonic clock alone. The wall clock set back or forth, or the end of summer
// time, neither ends nor lengthens a visit; the time shown to people stays now_local().
std::int64_t counted_ms_of_day();
// The counted time of day taken from the wall clock anew, from now on: a new run.
void count_time_from_now();
// The BIOS timer tick count, 18.2 ticks a second.
std::uint32_t bios_ticks();
// Sleeps until monotonic_ms() reaches the deadline (at once when it has passed).
void sleep_until(std::int64_t deadline_ms);

// The virtual clock: local time starts at the given moment and advances only by sleeping
// or by advance_test_clock.
void use_test_clock(int year, int month, int day, int hour, int minute, int second);
void advance_test_clock(std::int64_t ms);
// The wall clock set by ms while the monotonic clock stands, as a host's clock is set.
void step_test_wall_clock(std::int64_t ms);
void use_real_clock();
bool test_clock_active();

}  // namespace platform
