// Chat between the sysop and the caller, and chat requests from other nodes.
#pragma once

#include <cstdint>

namespace sysop {

// Requests are looked for; off for the rest of the run once one was announced.
inline bool chat_requests_on = true;
// Seconds since midnight of the last look at the node status file.
inline std::int32_t last_node_poll = 0;

void init_chat();
// Keyboard to keyboard with the caller until the sysop presses Esc or the visit ends.
void sysop_chat();
// Looks once for another node's request to chat with this caller.
void check_chat_request();

}  // namespace sysop
