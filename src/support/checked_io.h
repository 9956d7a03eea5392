// File operations that must not fail: a refused open, a short read or write and a record
// beyond the end of the file end the program with a message naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace support {

// The bytes of a record of a host file (an image such as the user record), which is read
// and written as it lies in memory.
template <typename T>
std::span<const std::byte> bytes_of(const T& record) {
    static_assert(std::is_trivially_copyable_v<T>, "a record is copied byte for byte");
    static_assert(!std::is_pointer_v<T>, "the record itself, not a pointer to it");
    return std::as_bytes(std::span<const T, 1>(&record, 1));
}
template <typename T>
std::span<std::byte> writable_bytes_of(T& record) {
    static_assert(std::is_trivially_copyable_v<T>, "a record is copied byte for byte");
    static_assert(!std::is_pointer_v<T>, "the record itself, not a pointer to it");
    return std::as_writable_bytes(std::span<T, 1>(&record, 1));
}

// mode 0 read, 2 read/write; the name is limited to 64 characters.
int open_file_or_fail(std::string_view name, int mode, std::uint16_t code);
// All of the bytes (at most 65535), or the program ends.
void read_exact(int handle, std::span<std::byte> into);
void write_exact(int handle, std::span<const std::byte> from);
// A replacement (dos_create_replacement) written with write_exact put in the old file's
// place; when the disk will not take it the old file stays and, as for a short write, the
// program ends with WRITE FAILURE (AX=65535: the call failed, CX=0).
void finish_exact(int handle);
// Fixed-size records counted from 0, of the record's size, each read or written under one
// lock of its own. Writing record n of a file of n records appends. A write whose file or
// directory has gone (the board unmounted under the node) is kept for the node's next
// start (kept_writes.h), with the record as read, before the program ends.
void read_record(std::string_view name, std::uint16_t index, std::span<std::byte> record);
void write_record(std::string_view name, std::uint16_t index, std::span<const std::byte> record,
                  std::span<const std::byte> as_read);
template <typename T>
void read_record(std::string_view name, std::uint16_t index, T& record) {
    read_record(name, index, writable_bytes_of(record));
}
template <typename T>
void write_record(std::string_view name, std::uint16_t index, const T& record, const T& as_read) {
    write_record(name, index, bytes_of(record), bytes_of(as_read));
}

}  // namespace support
