// The web console's connection to a node's console socket: only to a socket, and a visit
// serving it, that the console sockets trust (console_trust.h), told before anything is
// sent. Not waiting for a visit that does not accept (its sysop's shell runs).
#pragma once

#include <string>

namespace platform {

// Connected to the socket at path, non-blocking; -1 with why in error when nobody answers,
// the visit is too busy to, or it or its socket is not to be trusted.
int connect_node(const std::string& path, std::string& error);

}  // namespace platform
