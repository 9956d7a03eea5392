// platform/dos: the DOS services on Linux: names, files and their locks, error codes, the
// memory pool and the command interpreter. The top of the platform: it may use every other
// part (the command interpreter lends the console to a shell).
//
// The DOS file functions on Linux. Handles are DOS handles (0 to 4 are the standard
// devices, files get 5 and up); errors are the DOS error codes of dos_errors.h.
//
// Sharing modes become advisory locks on open file descriptions, so that several nodes on
// one machine, or on several machines sharing the board over NFS, behave as DOS nodes do:
// a deny-write open takes a shared lock on the whole file, a deny-all or deny-read open an
// exclusive one; an open that such a lock forbids is refused. A read checks its byte range against
// other holders' exclusive locks and a write locks its byte range for the length of the write
// (unless a lock the handle holds covers it), so a record written by one node is never read
// half-written by another. A lock that conflicts is dos_access_denied; one the file system
// will not take at all is dos_sharing_buffer_exceeded, never a file shared without locks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos_errors.h"

namespace platform {

// Open modes: access in bits 0-2, sharing in bits 4-6.
constexpr std::uint8_t access_read = 0x00;
constexpr std::uint8_t access_write = 0x01;
constexpr std::uint8_t access_read_write = 0x02;
constexpr std::uint8_t share_compat = 0x00;
constexpr std::uint8_t share_deny_all = 0x10;
constexpr std::uint8_t share_deny_write = 0x20;
constexpr std::uint8_t share_deny_read = 0x30;
constexpr std::uint8_t share_deny_none = 0x40;

// The DOS version the program runs on: 5.0, so sharing modes are honoured.
constexpr int dos_major_version = 5;

struct dos_result {
    std::int64_t value = 0;  // handle, byte count or position
    std::uint16_t error = 0;
    bool ok() const { return error == 0; }
};

// The last failure on a file that had a reason, for a report to whoever started the
// program: the system's error (-1 for a reason of the program's own, 0 for none yet or
// one set aside), the Linux path of that file, and the reason in words ("Permission
// denied", "not a regular file").
inline int last_host_error = 0;
inline std::string last_host_path;
inline std::string last_host_reason;
// Whether that reason says the file or its directory has gone (no such file, a stale
// handle of a network file system, an I/O error of its server).
bool last_error_means_gone();

// A name that is no regular file (a FIFO, a socket, a device; for writing, a device is
// taken) is refused at once as a missing file, and no open waits.
dos_result open_file(std::string_view name, std::uint8_t mode);
// Creates or truncates with normal attributes, read/write access. Without `truncate` an
// existing file keeps its bytes (an append that raced another node's create). A FIFO or a
// socket of that name is refused (error 5).
dos_result create_file(std::string_view name, bool truncate = true);
// Without `check_locks` the read takes no range lock: for text, which no node writes in
// place by records.
dos_result read_file(int handle, void* buffer, std::uint16_t count, bool check_locks = true);
// A full disk is a short count, not an error, as on DOS.
dos_result write_file(int handle, const void* buffer, std::uint16_t count);
// method 0 from the start, 1 from the current position, 2 from the end.
dos_result seek_file(int handle, std::int32_t offset, int method);
std::uint16_t close_file(int handle);
std::uint16_t delete_file(std::string_view name);
std::uint16_t rename_file(std::string_view from, std::string_view to);
// Whether anything matches the name, any attribute (directories included); the last
// component may hold the wildcards '*' and '?'.
bool find_first(std::string_view name);
// A lock of a byte range, exclusive or shared, held until the handle is closed; reads (and,
// when exclusive, writes) inside it take no lock of their own, so a record's read or write
// costs one lock call. dos_access_denied while another process holds a conflicting one,
// dos_sharing_buffer_exceeded when the file system takes no locks (a mount without a lock
// manager; last_host_error gives the reason).
std::uint16_t lock_region(int handle, std::uint32_t offset, std::uint32_t length,
                          bool exclusive = true);
// The exclusive lock that keeps the appends of several processes to one file apart, held
// until the handle is closed; errors as lock_region's.
std::uint16_t lock_appends(int handle);
std::uint16_t change_dir(std::string_view name);
// The size of the regular file that the name maps to; -1 for anything else (missing, a
// directory, a device, a FIFO), found without opening it, since an open could block or
// act on a device.
std::int64_t regular_file_size(std::string_view name);
// The device of the file system that holds the directory the name lies in; none when that
// directory does not exist.
std::optional<std::uint64_t> directory_device(std::string_view name);
// The permission bits of handle `from` given to handle `to`, less the process's umask.
void copy_permissions(int from, int to);

// A file written whole or not at all: the new contents go to a file of their own in the
// same directory, which replaces `name` only once it is complete and on the disk, so a
// full disk or a crash leaves the old file as it was. An existing file that is
// read-only (no write permission at all, or none for this process) or that another node
// holds open with a sharing lock is error 5, and stays as it is.
dos_result create_replacement(std::string_view name);
// Flushes the new file to the disk, gives it the old file's permission bits (and owner,
// where the process may), puts it in the old one's place and closes the handle; on any
// failure the new file is removed and the old one kept. 0 or a DOS error code.
std::uint16_t commit_replacement(int handle);
// Closes the handle and removes the new file (close_file does the same).
void abandon_replacement(int handle);
// Why create_replacement would refuse the name (not a regular file, read-only, a directory
// no new file can be made in), noted as last_host_reason; empty when nothing stands in the
// way that can be seen without trying.
std::string replacement_obstacle(std::string_view name);
// Removes from the directory the new files of replacements that processes of this machine
// left when they died (killed while they wrote); those of live processes and of other
// machines stay. How many were removed.
int remove_dead_replacements(std::string_view dir_name);

}  // namespace platform
