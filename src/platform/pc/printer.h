// The PC printers: printer n (from 0) writes to the file or device named by LPTn+1
// (LPT1 for the first). A printer that is not named, cannot be opened or does not take
// the byte answers with the time-out bit, as an unplugged printer does.
#pragma once

#include <cstdint>

namespace platform {

constexpr std::uint8_t printer_timed_out = 0x01;

// Prints one character; the printer status (bit 0: time-out).
std::uint8_t printer_output(int printer, char c);

}  // namespace platform
