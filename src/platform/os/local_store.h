// Files that this machine keeps for itself, outside the board: a directory of the user's
// own (0700) and small files written whole, appended to and read back whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The directory of the program's state on this machine: $XDG_STATE_HOME/portico, else
// $HOME/.local/state/portico, else /var/lib/portico.
std::string state_directory();

// Makes the directory 0700 (with `parents`, the missing ones above it too, as mkdir -p
// would). Empty when it exists, is a directory, is this user's own and nobody else may
// write to it; else what is wrong.
std::string make_private_dir(const std::string& dir, bool parents = false);

// The names of the regular files in the directory, in sorted order.
std::vector<std::string> files_in(const std::string& dir);

// The bytes appended (the file made 0600 when missing) and on the disk.
bool append_to_file(const std::string& path, std::string_view bytes);
// The bytes as the whole file, on the disk, put in place only once complete.
bool write_file_whole(const std::string& path, std::string_view bytes);
// The whole of a file of at most `limit` bytes; none when it cannot be read or is larger.
std::optional<std::string> read_file_whole(const std::string& path, std::size_t limit);
void remove_file(const std::string& path);

}  // namespace platform
