// The file layer over the DOS file functions: retries for opens and for reads refused by
// another node's lock, the name of every open handle for later messages, one diagnostic
// line per DOS error on the diagnostic output, and a three-second pause after each error.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "support/file_name.h"
#include "support/pstr.h"

namespace support {

inline std::int16_t RETRY_COUNT = 5;               // attempts for opens and reads
inline file_name<64> current_file_name;            // the name given to the last operation
inline std::array<file_name<64>, 9> handle_names;  // names opened under handles 2 to 10
inline std::uint16_t last_dos_error = 0;           // the last reported DOS error
inline bool write_failed = false;  // the last dos_write wrote fewer bytes than asked
// The position the last dos_seek or dos_seek_record returned.
inline std::int32_t last_seek_position = 0;
// Why the last dos_open or dos_create failed (2: no such file), for the text files'
// I/O result; 0 after a success.
inline std::uint16_t last_open_error = 0;

enum class dos_operation { open, creat, close, times, read, write, rseek, lseek, lock, unlck };

// RETRY_COUNT from the environment (5 when it is below 1, empty or not a number); names
// cleared.
void init_dos_files();

// mode 0 read, 1 write, 2 read/write; others may read and write the file meanwhile.
int dos_open(std::string_view name, int mode);
int dos_create(std::string_view name);
// dos_create that keeps the bytes of a file that exists after all.
int dos_create_keeping(std::string_view name);
// A file written whole or not at all (platform::create_replacement): the handle, or -1
// reported as dos_create reports; last_open_error says why.
int dos_create_replacement(std::string_view name);
// When `whole` (every write was complete), the replacement takes the old file's place;
// otherwise, or when that fails, it is removed and the old file kept. 0, or the I/O
// result 101 (disk write error) after a report under WRITE. Closes the handle.
int dos_finish_replacement(int handle, bool whole);
int dos_read(int handle, void* buffer, std::uint16_t count);
// dos_read for the text-file adapter: text is never written in place by records, so its
// reads take no range lock.
int dos_read_text(int handle, void* buffer, std::uint16_t count);
// A lock of the record (or range) at offset, held until the handle is closed, so that its
// read or write takes no other: retried as a read refused by a lock is, each failure
// reported under LOCK. 0, or the DOS error.
std::uint16_t dos_lock(int handle, std::uint32_t offset, std::uint32_t length, bool exclusive);
// The bytes written, or -1 when the call failed.
int dos_write(int handle, const void* buffer, std::uint16_t count);
// The new position, or -1.
std::int32_t dos_seek(int handle, std::int32_t offset, int method);
std::int32_t dos_seek_record(int handle, std::uint16_t index, std::uint16_t size, int method);
void dos_close(int handle);
void dos_delete(std::string_view name);
bool dos_exists(std::string_view name);

// The name recorded for handles 2 to 10, for others the name last used.
std::string_view name_of_handle(int handle);

// Waits `ms` milliseconds by the BIOS tick count (55 ms a tick, in 16 bits; a wrap of the
// count, or the host's end signal, ends the wait early).
void tick_delay(std::uint16_t ms);

}  // namespace support
