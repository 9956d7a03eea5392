// A small buffered reader of fixed-length records, for the host's node status file: many
// records per read, and after a seek backwards a fill that starts a little before the
// record wanted, since the next seek is likely to go back a little further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "support/checked_io.h"
#include "support/dos_memory.h"
#include "support/file_name.h"
#include "support/pstr.h"

namespace sysop {

// No buffer is larger than this.
constexpr std::uint32_t rec_buffer_limit = 65024;

struct rec_file {
    support::file_name<64> name;
    int handle = -1;             // -1 when the open failed
    std::uint16_t capacity = 0;  // records the buffer holds
    std::uint16_t record_length = 0;
    std::uint16_t buffer_size = 0;  // capacity * record_length bytes
    support::dos_block buffer;      // taken only when the open succeeded
    std::uint16_t first = 0;        // number (from 0) of the record at the buffer's start
    std::uint16_t index = 0;        // next record to hand out, within the buffer
    std::uint16_t count = 0;        // records in the buffer
    bool look_back = false;         // the next fill starts a quarter capacity before
};

// The last rec_open failed, or the last rec_read found no further record.
inline bool rec_status = false;

void init_rec_files();
// Opens for reading, shared (a file the door may read but not write is read all the same);
// capacity is cut to what fits in the limit.
void rec_open(rec_file& f, std::string_view name, std::uint16_t capacity,
              std::uint16_t record_length);
// The next record into `into` (its first record_length bytes) with rec_status off, or
// rec_status on.
void rec_read(rec_file& f, std::span<std::byte> into);
template <typename T>
void rec_read(rec_file& f, T& record) {
    rec_read(f, support::writable_bytes_of(record));
}
// The next rec_read hands out record n (from 0).
void rec_seek(rec_file& f, std::uint16_t n);
// After a rec_read: the number of the record just read, counted from 1.
std::uint16_t rec_position(const rec_file& f);
void rec_close(rec_file& f);

}  // namespace sysop
