/*
 * Opens, reads, writes and closes files by bare handle over the platform's DOS-style calls. The
 * opening functions record the name in current_file_name first, so it is set even when the open
 * fails. They return the error code and pass the handle back by reference, while raw_read and
 * raw_write fold any error into -1.
 */
#include "support/raw_file.h"

#include "support/dos_files.h"
#include "support/strings.h"

namespace support {

namespace {
// A raw open names its file for the messages, as every open of the file layer does.
void name_file(std::string_view name) { current_file_name = rtrim(name); }
}  // namespace

std::uint16_t raw_reset(std::string_view name, int& handle) {
    name_file(name);
    platform::dos_result r = platform::open_file(name, raw_open_mode);
    handle = r.ok() ? static_cast<int>(r.value) : -1;
    return r.error;
}

std::uint16_t raw_rewrite(std::string_view name, int& handle) {
    name_file(name);
    platform::dos_result r = platform::create_file(name);
    handle = r.ok() ? static_cast<int>(r.value) : -1;
    return r.error;
}

// The handle is meant for raw_finish, which commits the replacement or abandons it.
std::uint16_t raw_rewrite_whole(std::string_view name, int& handle) {
    name_file(name);
    platform::dos_result r = platform::create_replacement(name);
    handle = r.ok() ? static_cast<int>(r.value) : -1;
    return r.error;
}

std::uint16_t raw_finish(int handle, bool whole) {
    if (whole) return platform::commit_replacement(handle);
    platform::abandon_replacement(handle);
    // An abandoned replacement still returns a nonzero code, so the caller cannot take it for a
    // finished file.
    return 101;
}

// Returns the count transferred, so 0 is a successful read of nothing and only -1 is a failure.
int raw_read(int handle, void* buffer, std::uint16_t count) {
    platform::dos_result r = platform::read_file(handle, buffer, count);
    return r.ok() ? static_cast<int>(r.value) : -1;
}

int raw_write(int handle, const void* buffer, std::uint16_t count) {
    platform::dos_result r = platform::write_file(handle, buffer, count);
    return r.ok() ? static_cast<int>(r.value) : -1;
}

std::uint16_t raw_close(int handle) { return platform::close_file(handle); }

void raw_copy_permissions(int like, int created) { platform::copy_permissions(like, created); }

}  // namespace support
