// The web console's connection to a node's console socket: only to a visit of this user's
// (or root's), told by the socket's own credentials before anything is sent.
#pragma once

#include <string>

namespace platform {

// Whether the visit at the other end of the connected socket runs as this user or root.
bool node_peer_trusted(int fd);

// Connected to the socket at path, non-blocking; -1 with why in error when nobody answers,
// the visit is too busy to, or is another user's.
int connect_node(const std::string& path, std::string& error);

}  // namespace platform
