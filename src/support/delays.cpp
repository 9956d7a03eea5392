#include "support/delays.h"

#include <algorithm>

#include "platform/os/clock.h"
#include "platform/os/waits.h"
#include "support/dates.h"

namespace support {

// On a PC the program asked DESQview and DoubleDOS; on Linux the scheduler answers, and
// giving up the slice is the platform's bounded wait.
static void detect_multitasker() {
    if (multitasker == 3) multitasker = 0;
}

void give_time() { give_time_until(platform::next_second_boundary()); }

void give_time_until(std::int64_t deadline_ms) {
    give_time_until_due(std::min(deadline_ms, platform::next_second_boundary()));
}

void give_time_until_due(std::int64_t deadline_ms) {
    detect_multitasker();
    platform::wait_for_input(deadline_ms);
}

void delay_ms(std::int32_t n) {
    const std::int32_t start = millis_now();
    const std::int64_t deadline = platform::monotonic_ms() + n;
    while (true) {
        // The wall clock counts hundredths: once the deadline has passed, wait for its
        // next step rather than spin.
        give_time_until(std::max(deadline, platform::monotonic_ms() + 10));
        std::int32_t now = millis_now();
        if (now > start + n || now < start) return;
    }
}

}  // namespace support
