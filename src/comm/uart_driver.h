// The caller's serial port.
#pragma once

#include <string_view>

namespace comm {

// Serial access through the BIOS services (on) or the interrupt-driven driver (off).
inline bool bios_mode = true;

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

}  // namespace comm
