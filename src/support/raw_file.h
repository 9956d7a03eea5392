// Files read and written as raw bytes (a door's batch file, USERS.SYS), opened directly
// on the DOS file functions: no retries and no diagnostics; the caller reads the result.
// The opens name their file in current_file_name, as the file layer's do.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/dos_files.h"

namespace support {

// The DOS open mode for raw-byte reads: read/write until the program sets it at start.
inline std::uint8_t raw_open_mode = platform::access_read_write;

// The results are 0 or a DOS error code; a handle is stored through `handle`.
std::uint16_t raw_reset(std::string_view name, int& handle);
std::uint16_t raw_rewrite(std::string_view name, int& handle);
// A file written whole or not at all (platform::create_replacement); raw_finish puts it
// in the old file's place when `whole` (every write was complete), and otherwise, or when
// that fails, removes it: 0, or the DOS error (101 for a short write).
std::uint16_t raw_rewrite_whole(std::string_view name, int& handle);
std::uint16_t raw_finish(int handle, bool whole);
// Bytes read (0 at the end) or written; a failed call gives -1.
int raw_read(int handle, void* buffer, std::uint16_t count);
int raw_write(int handle, const void* buffer, std::uint16_t count);
std::uint16_t raw_close(int handle);
// The created file gets the permission bits of `like` (as the umask allows), so that a
// copied script stays executable.
void raw_copy_permissions(int like, int created);

}  // namespace support
