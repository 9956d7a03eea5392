// Placeholders for the serial port and the carrier, until they land: no caller is reached
// over a line (as with no port), so every visit is served on the console alone, and a
// visit that expects a remote caller ends as one whose carrier is gone.

#include "caller/caller_state.h"
#include "comm/carrier.h"
#include "comm/uart_driver.h"
#include "platform/console.h"

namespace comm {

void init_com() {}
// The line is never the sysop's terminal yet, so the local console is shown from here on.
void com_start() { platform::console_attach(); }
void com_close() { bios_mode = true; }
void com_send(std::string_view) {}
void com_throttle() {}
void com_empty_rings() {}
void com_drain() {}
bool com_carrier() { return false; }
bool com_ready() { return false; }
std::uint8_t com_receive() { return 227; }
void carrier_check() {
    if (!caller::local_mode) caller::end_requested = true;
}
void hang_up() {}
void go_off_hook() {}

}  // namespace comm
