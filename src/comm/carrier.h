// Carrier supervision, hang-up and the modem's off-hook command.
#pragma once

namespace comm {

// Ends the visit when a remote caller's carrier is gone.
void carrier_check();
void hang_up();
void go_off_hook();

}  // namespace comm
