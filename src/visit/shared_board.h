// The start of a visit on a board that other nodes share, on this machine or on others
// over a network file system: a board whose locks cannot keep its nodes apart is refused,
// what killed nodes of this machine left half-written is cleared away, and what this node
// kept when the board was out of reach is written.
#pragma once

namespace visit {

// A PCBoard board of several nodes (its network switch on, or a node status file named)
// whose board directory, USERS file, caller log or node status file lies on a mount whose
// locks stay on this machine ends here with a fatal error that names the mount and the
// fix, unless PORTICO_LOCKS=local says that every node runs on this machine.
void refuse_machine_local_locks();
// The board's shared files noted for the write-backs, the new files of replacements that
// dead writers of this machine left in the board's and the host's directories removed,
// then this node's kept write-backs written, each with a line in the caller log.
void start_on_shared_board();

}  // namespace visit
