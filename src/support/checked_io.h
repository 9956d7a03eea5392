// File operations that must not fail: a refused open, a short read or write and a record
// beyond the end of the file end the program with a message naming the file.
#pragma once

#include <cstdint>
#include <string_view>

namespace support {

// mode 0 read, 2 read/write; the name is limited to 64 characters.
int open_file_or_fail(std::string_view name, int mode, std::uint16_t code);
void read_exact(int handle, void* buffer, std::uint16_t count);
void write_exact(int handle, const void* buffer, std::uint16_t count);
// A replacement (dos_create_replacement) written with write_exact put in the old file's
// place; when the disk will not take it the old file stays and, as for a short write, the
// program ends with WRITE FAILURE (AX=65535: the call failed, CX=0).
void finish_exact(int handle);
// Fixed-size records counted from 0. Writing record n of a file of n records appends.
void read_record(std::string_view name, std::uint16_t index, void* buffer, std::uint16_t size);
void write_record(std::string_view name, std::uint16_t index, const void* buffer,
                  std::uint16_t size);

}  // namespace support
