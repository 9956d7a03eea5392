// A host file written whole or not at all: a write-back that a full disk, a file-size
// limit or a crash interrupts leaves the file as the host wrote it.
#pragma once

#include <string_view>

namespace support {

// The bytes as the whole of the named file, through dos_create_replacement; 0, or the
// I/O result: the create's error (5 for a read-only file) or 101 for a failed write.
int write_whole_file(std::string_view name, std::string_view bytes);

}  // namespace support
