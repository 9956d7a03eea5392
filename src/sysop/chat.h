// Chat between the sysop and the caller, and chat requests from other nodes.
#pragma once

namespace sysop {

// A chat is running: the time limit and the keyboard time-out do not end the visit.
inline bool chat_active = false;

void init_chat();
// Looks once for another node's request to chat with this caller.
void check_chat_request();

}  // namespace sysop
