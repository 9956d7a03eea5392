// Waiting without holding the processor.
#pragma once

#include <cstdint>

namespace support {

// 3 not yet detected; 0 a multitasker that takes back the rest of a time slice (the
// Linux scheduler is one); 1 and 2 are kinds this program no longer meets.
inline std::uint8_t multitasker = 3;

// Gives up the rest of the time slice: blocks until input arrives on the caller's line or
// the local keyboard, or the wall clock's next second begins.
void give_time();
// The same, returning no later than the monotonic deadline.
void give_time_until(std::int64_t deadline_ms);
// Blocks until input arrives or the monotonic deadline passes, however far off: for a wait
// that knows when its next work falls due, and so need not wake every second.
void give_time_until_due(std::int64_t deadline_ms);
// Waits until millis_now() exceeds its start value plus n, or falls below it (midnight).
void delay_ms(std::int32_t n);

}  // namespace support
