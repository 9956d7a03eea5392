// The caller's serial port.
#pragma once

namespace comm {

// Serial access through the BIOS services (on) or the interrupt-driven driver (off).
inline bool bios_mode = true;

// The toolkit core's start: both rings empty.
void init_com();
// At start-up: opens the port (none in local mode).
void com_start();
// At exit: the port, its interrupt and the interrupt controller as they were found.
void com_close();

}  // namespace comm
