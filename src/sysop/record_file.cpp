/*
 * Reads fixed-length records through a buffer: rec_read copies from memory and refills once index
 * reaches count, and rec_seek stays inside the buffer where it can. The record at the buffer's
 * start has number first, so first + index is the position. rec_status is shared by all files and
 * holds the outcome of the latest open or read, true for a failure or the end.
 */
#include "sysop/record_file.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "support/dos_files.h"

namespace sysop {

namespace {

constexpr int read_only = 0;

// A fill at the file's current position; a read error counts as the end of the file.
void fill(rec_file& f) {
    int got = support::dos_read(f.handle, f.buffer.data(), f.buffer_size);
    // The division drops a partial record: 130 bytes at 53 a record count as 2.
    f.count = static_cast<std::uint16_t>(std::max(got, 0) / f.record_length);
}

}  // namespace

void init_rec_files() { rec_status = false; }

void rec_open(rec_file& f, std::string_view name, std::uint16_t capacity,
              std::uint16_t record_length) {
    f.name = name;
    f.handle = support::dos_open(f.name, read_only);
    // A length of 0 would make the divisions here and in fill fail.
    f.record_length = std::max<std::uint16_t>(record_length, 1);
    f.capacity = static_cast<std::uint16_t>(
        std::min<std::uint32_t>(capacity, rec_buffer_limit / f.record_length));
    f.buffer_size = static_cast<std::uint16_t>(f.capacity * f.record_length);
    f.first = f.index = f.count = 0;
    f.look_back = true;
    rec_status = f.handle == -1;
    if (rec_status)
        support::dos_freemem(f.buffer);
    else
        f.buffer = support::dos_getmem(f.buffer_size);
}

void rec_read(rec_file& f, std::span<std::byte> into) {
    if (!f.buffer) {
        rec_status = true;
        return;
    }
    if (f.index >= f.count) {
        if (f.look_back && f.count == 0) {
            // After a backward seek the fill starts a quarter of the buffer early. With capacity
            // 20 and record 100 wanted, it starts at 95 and index becomes 5, so stepping back to
            // 95 needs no new read.
            const std::uint16_t wanted = f.first;
            const std::uint16_t quarter = f.capacity / 4;
            rec_seek(f, wanted > quarter ? static_cast<std::uint16_t>(wanted - quarter) : 0);
            f.index = 0;
            fill(f);
            rec_seek(f, wanted);
        } else {
            // Serves a used-up buffer and a forward seek alike; after the seek count is 0, so
            // first stays at the record sought.
            f.first = static_cast<std::uint16_t>(f.first + f.count);
            f.index = 0;
            fill(f);
        }
    }
    // A record cut short at the end of the file is not counted, nor is a wanted record
    // beyond the end of a look-back fill.
    if (f.index >= f.count) {
        rec_status = true;
        return;
    }
    assert(into.size() >= f.record_length);
    std::memcpy(into.data(), f.buffer.data() + static_cast<std::size_t>(f.index) * f.record_length,
                f.record_length);
    ++f.index;
    rec_status = false;
}

void rec_seek(rec_file& f, std::uint16_t n) {
    // The position just behind the last buffered record is accepted too: index then equals count
    // and the next read refills.
    if (n >= f.first && n <= f.first + f.count) {
        f.index = static_cast<std::uint16_t>(n - f.first);
        return;
    }
    // Must be worked out before first is overwritten.
    f.look_back = n < f.first;
    f.first = n;
    f.index = f.count = 0;
    if (f.buffer) support::dos_seek_record(f.handle, n, f.record_length, 0);
}

std::uint16_t rec_position(const rec_file& f) {
    return static_cast<std::uint16_t>(f.first + f.index);
}

void rec_close(rec_file& f) {
    if (!f.buffer) return;
    support::dos_close(f.handle);
    support::dos_freemem(f.buffer);
}

}  // namespace sysop
