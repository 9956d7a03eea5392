// Files read and written as raw bytes (a door's batch file, USERS.SYS).
#pragma once

#include <cstdint>

#include "platform/dos_files.h"

namespace support {

// The DOS open mode for raw-byte reads: read/write until the program sets it at start.
inline std::uint8_t raw_open_mode = platform::access_read_write;

}  // namespace support
