/*
 * Turns the DOS file layer's return codes into a plain contract: a call here either completes or
 * the program ends. The failure paths first store the file name and the numbers in the shared
 * msg_arg slots and only then call report_error, whose $n$ fields show them, so that order
 * matters. The record functions run open, range check, seek, lock, transfer and close, and the
 * close comes last because the lock lasts until then.
 */
#include "support/checked_io.h"

#include <cassert>

#include "platform/dos/dos_files.h"
#include "support/dos_files.h"
#include "support/fatal.h"
#include "support/file_name.h"
#include "support/kept_writes.h"
#include "support/message_args.h"

namespace support {

namespace {

void name_failed_file(int handle, std::string_view reason) {
    support::msg_arg4 = name_of_handle(handle);
    note_failed_file(name_of_handle(handle), reason);
}

// The number of whole records; a record number beyond them is refused.
std::uint32_t check_record_range(int handle, std::uint16_t index, std::uint16_t size,
                                 std::string_view failure) {
    // Seeking to the end yields the length but leaves the position there, so callers must seek to
    // their record afterwards. A failed seek (-1) counts as no records. With size 100, a file of
    // 250 bytes holds 2 records: index 2 passes and 3 is refused. The size must not be 0.
    std::int32_t length = dos_seek(handle, 0, 2);
    std::uint32_t records = length > 0 ? static_cast<std::uint32_t>(length) / size : 0;
    // An index equal to the count passes, which lets write_record append. For a read it passes
    // too, and read_exact then ends the program because the bytes come short.
    if (index > records) {
        name_failed_file(handle, "no such record");
        support::msg_arg5 = index;
        support::msg_arg6 = static_cast<std::uint16_t>(records);
        report_error(failure);
    }
    return records;
}

std::uint16_t size_of(std::span<const std::byte> bytes) {
    assert(bytes.size() <= 0xFFFF);  // a DOS transfer's count is 16 bits
    return static_cast<std::uint16_t>(bytes.size());
}

}  // namespace

int open_file_or_fail(std::string_view name, int mode, std::uint16_t code) {
    int handle = dos_open(at_dos_width(name, 64), mode);
    // cant_open does not return, so callers never see -1.
    if (handle == -1) cant_open(code);
    return handle;
}

[[noreturn]] void read_failed(int handle, std::uint16_t count, int got, std::string_view why) {
    name_failed_file(handle, why);
    support::msg_arg5 = count;
    support::msg_arg6 = static_cast<std::uint16_t>(got);  // 65535 when nothing was read
    report_error("READ FAILURE, FN=$4$ B=$5W$ N=$6W$ P=$7L$");
}

[[noreturn]] void write_failed_end(int handle, std::uint16_t count, int put, std::string_view why) {
    name_failed_file(handle, why);
    support::msg_arg5 = static_cast<std::uint16_t>(put);  // 65535 when the call failed
    support::msg_arg6 = count;
    report_error("WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$");
}

void read_exact(int handle, std::span<std::byte> into) {
    const std::uint16_t count = size_of(into);
    // Taken before the read, so that a failure message shows where the last seek had put the file.
    support::msg_arg7 = last_seek_position;
    int got = dos_read(handle, into.data(), count);
    if (got != count) read_failed(handle, count, got, "read failed or came short");
}

void write_exact(int handle, std::span<const std::byte> from) {
    const std::uint16_t count = size_of(from);
    int put = dos_write(handle, from.data(), count);
    if (put != count || write_failed)
        write_failed_end(handle, count, put, "write failed (disk full?)");
}

void finish_exact(int handle) {
    if (dos_finish_replacement(handle, true) == 0) return;
    // The handle is closed by now, but its name is still found, because closing does not clear
    // handle_names.
    name_failed_file(handle, "could not be put in place of the old file");
    support::msg_arg5 = 65535;
    support::msg_arg6 = 0;
    report_error("WRITE FAILURE, FN=$4$ AX=$5W$ CX=$6W$");
}

void read_record(std::string_view name, std::uint16_t index, std::span<std::byte> record) {
    const std::uint16_t size = size_of(record);
    int handle = open_file_or_fail(name, 0, 9999);
    check_record_range(handle, index, size, "ATTEMPTED READ BEYOND EOF, FN=$4$ N=$5W$ EOF=$6W$");
    // One lock for the record's read, which then takes none of its own.
    std::int32_t at = dos_seek_record(handle, index, size, 0);
    // Set before the lock, since a refused lock reaches read_failed without passing through
    // read_exact.
    support::msg_arg7 = at;
    if (dos_lock(handle, static_cast<std::uint32_t>(at), size, false) != 0)
        read_failed(handle, size, -1, "its record could not be locked");
    read_exact(handle, record);
    dos_close(handle);
}

void write_record(std::string_view name, std::uint16_t index, std::span<const std::byte> record,
                  std::span<const std::byte> as_read) {
    const std::uint16_t size = size_of(record);
    const std::string file(at_dos_width(name, 64));
    platform::last_host_error = 0;  // a reason left by an earlier failure is not this one's
    // Must run before cant_open or write_failed_end on each failing path: neither returns, so
    // nothing after them could still save the record.
    auto keep_if_lost = [&] {
        if (write_back_lost(file)) keep_record(file, index, as_read, record);
    };
    int handle = dos_open(file, 2);
    if (handle == -1) {
        keep_if_lost();
        cant_open(9998);
    }
    check_record_range(handle, index, size, "ATTEMPTED WRITE BEYOND EOF, FN=$4$ N=$5W$ EOF=$6W$");
    std::int32_t at = dos_seek_record(handle, index, size, 0);
    if (dos_lock(handle, static_cast<std::uint32_t>(at), size, true) != 0) {
        keep_if_lost();
        // No write was tried; the -1 appears as AX=65535, just as for a failed call.
        write_failed_end(handle, size, -1, "its record could not be locked");
    }
    int put = dos_write(handle, record.data(), size);
    if (put != size || write_failed) {
        keep_if_lost();
        write_failed_end(handle, size, put, "write failed (disk full?)");
    }
    dos_close(handle);
}

}  // namespace support
