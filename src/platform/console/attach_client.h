// `portico --attach [NODE]`: the sysop's terminal attached to a visit's console socket. It
// shows what the visit sends, passes the keys on decoded as the console decodes them, and
// serves the pty of a shell the sysop starts there with F5. Ctrl-] detaches; so does the
// terminal going away or the client being killed: the visit goes on either way.
#pragma once

#include <string_view>

namespace platform {

constexpr char detach_key = 0x1D;      // Ctrl-]
constexpr int listing_wait_ms = 2000;  // for a visit to say who is on

// Attaches to the node's visit; without a node lists the live visits and attaches when
// there is exactly one. The process's exit status.
int attach_console(std::string_view node);

}  // namespace platform
