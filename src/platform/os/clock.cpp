/*
 * Gives the local time, a monotonic count and a sleep, read from the host's clocks or from two
 * virtual counters, as one flag decides. The counted time of day joins both kinds: the wall clock
 * is read once as a base, and the monotonic clock adds what has passed since. Switching between
 * the real and the virtual clock drops that base, so the next reader takes a new one. The state is
 * kept in plain file-level variables without a lock.
 */
#include "platform/os/clock.h"

#include <time.h>

#include <cerrno>

namespace platform {

namespace {
bool virtual_clock = false;
std::int64_t virtual_epoch_ms = 0;  // wall clock, ms since the epoch
std::int64_t virtual_mono_ms = 0;
time_t calendar_second = -1;  // the second that `calendar` holds, local time
local_time calendar;
constexpr std::int64_t ms_a_day = 24 * 60 * 60 * 1000;
std::int64_t counted_from_mono_ms = -1;   // the monotonic clock when the wall clock was read
std::int64_t counted_from_ms_of_day = 0;  // the wall clock's time of day then

std::int64_t real_mono_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

local_time now_local() {
    std::int64_t epoch_ms;
    if (virtual_clock) {
        epoch_ms = virtual_epoch_ms;
    } else {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        epoch_ms = static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    // The calendar is worked out once a second (the time checks of a long display ask for
    // it line after line); within the second only the hundredths move.
    const auto secs = static_cast<time_t>(epoch_ms / 1000);
    if (secs != calendar_second) {
        tm t{};
        ::localtime_r(&secs, &t);
        calendar.year = t.tm_year + 1900;
        calendar.month = t.tm_mon + 1;
        calendar.day = t.tm_mday;
        calendar.hour = t.tm_hour;
        calendar.minute = t.tm_min;
        // A leap second may come as 60; held at 59, the seconds keep to 0 to 59.
        calendar.second = t.tm_sec > 59 ? 59 : t.tm_sec;
        calendar_second = secs;
    }
    local_time lt = calendar;
    lt.hundredths = static_cast<int>(epoch_ms % 1000 / 10);
    return lt;
}

std::int64_t monotonic_ms() { return virtual_clock ? virtual_mono_ms : real_mono_ms(); }

std::int64_t host_monotonic_ms() { return real_mono_ms(); }

std::int64_t counted_ms_of_day() {
    if (counted_from_mono_ms < 0) count_time_from_now();
    // The remainder carries the count over midnight: a base of 86399500 (23:59:59.50) and 600 ms
    // passed make 86400100, which gives 100.
    return (counted_from_ms_of_day + monotonic_ms() - counted_from_mono_ms) % ms_a_day;
}

void count_time_from_now() {
    const local_time t = now_local();
    counted_from_mono_ms = monotonic_ms();
    counted_from_ms_of_day = ((t.hour * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

// 182 / 10000 is 18.2 ticks per 1000 ms in whole numbers: 1000000 ms gives 18200 ticks.
std::uint32_t bios_ticks() { return static_cast<std::uint32_t>(monotonic_ms() * 182 / 10000); }

void sleep_until(std::int64_t deadline_ms) {
    if (virtual_clock) {
        if (deadline_ms > virtual_mono_ms) advance_test_clock(deadline_ms - virtual_mono_ms);
        return;
    }
    while (true) {
        // Worked out anew on each pass, so a sleep that a signal cut short goes on only for what
        // is left.
        std::int64_t left = deadline_ms - real_mono_ms();
        if (left <= 0) return;
        timespec ts{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
        if (::nanosleep(&ts, nullptr) == 0) return;
        if (errno != EINTR) return;
    }
}

void use_test_clock(int year, int month, int day, int hour, int minute, int second) {
    tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Negative, so that mktime finds out by itself whether summer time holds at that moment.
    t.tm_isdst = -1;
    virtual_epoch_ms = static_cast<std::int64_t>(::mktime(&t)) * 1000;
    virtual_mono_ms = 1000000;
    virtual_clock = true;
    counted_from_mono_ms = -1;
}

void advance_test_clock(std::int64_t ms) {
    virtual_epoch_ms += ms;
    virtual_mono_ms += ms;
}

void step_test_wall_clock(std::int64_t ms) { virtual_epoch_ms += ms; }

void use_real_clock() {
    virtual_clock = false;
    counted_from_mono_ms = -1;
}

bool test_clock_active() { return virtual_clock; }

}  // namespace platform
