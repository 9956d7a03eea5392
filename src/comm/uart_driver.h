// The caller's serial port.
#pragma once

#include <cstdint>
#include <string_view>

namespace comm {

// Serial access through the BIOS services (on) or the interrupt-driven driver (off).
inline bool bios_mode = true;
// A received byte equal to it pauses transmission: 19 (Ctrl-S) after every send, 255
// (none) while the caller types at a prompt.
inline std::uint8_t xoff_char = 19;
// Clear bit 7 of every received byte (a caller in 7-bit graphics mode).
inline bool strip_bit7 = false;

// The toolkit core's start: both rings empty.
void init_com();
// At start-up: opens the port (none in local mode).
void com_start();
// At exit: the port, its interrupt and the interrupt controller as they were found.
void com_close();
// Queues the text for the caller.
void com_send(std::string_view text);
// Waits while more than 2400 bytes are queued for the caller.
void com_throttle();
// Both rings emptied (the Ctrl-K abort).
void com_empty_rings();
// Waits until everything queued for the caller is sent.
void com_drain();
bool com_carrier();
// A received byte is waiting.
bool com_ready();
// The next received byte; 227 when the carrier goes while waiting.
std::uint8_t com_receive();

}  // namespace comm
