// Write-backs kept on this node: a caller-log line whose lock never came, and a line or a
// user record whose board went away under the visit (its directory gone, unreachable, or
// on another file system than at the start, as after an unmount), kept in a directory of
// this machine's for this node and written at the node's next start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// The node whose write-backs are kept (as the host numbers it; empty for none); forgets
// the board's files noted before.
void keep_for_node(std::string_view node);
// The directory this node's write-backs are kept in: under platform::state_directory(),
// one of this machine's and this node's own.
std::string kept_directory();

// A shared file of the board, as it lies at the start: a later write-back can tell that
// the board went away from a file not made yet.
void note_board_file(std::string_view name);
// Whether the noted file's directory is gone, unreachable or now on another file system.
bool board_file_gone(std::string_view name);
// Whether the last failure of the named file (or the state of its directory) says the
// board has gone, as ENOENT, ESTALE and EIO do.
bool write_back_lost(std::string_view name);

enum class kept_reason { lock_not_had, board_gone };
// Keeps a line of the caller log as it was to be written. False when even that failed.
bool keep_log_line(std::string_view log, std::string_view line, kept_reason why);
// Keeps record `index` of a file: as read at the start and as it is to be written.
bool keep_record(std::string_view file, std::uint16_t index, std::span<const std::byte> as_read,
                 std::span<const std::byte> record);

// Writes what this node kept, oldest first: lines appended to their log, a record put in
// its file where that still holds it as it was read (a record changed since is not written
// over). What the board still cannot take stays kept. One note for the caller log per
// write-back done, or left undone.
std::vector<std::string> write_kept();

}  // namespace support
