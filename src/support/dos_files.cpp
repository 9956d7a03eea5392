/*
 * Carries out file operations through the platform's DOS calls and keeps their outcome in shared
 * variables that later messages and callers read: the current name, the names by handle, the last
 * errors and the last seek position. Opens, reads and locks repeat up to RETRY_COUNT times, while
 * creates, writes and seeks are tried once. Errors pass through report, which logs a line and
 * pauses, so a retry loop needs no delay of its own. init_dos_files sets this state to its
 * starting values.
 */
#include "support/dos_files.h"

#include <optional>
#include <string>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_files.h"
#include "platform/os/checked_number.h"
#include "platform/os/clock.h"
#include "platform/os/end_signals.h"
#include "platform/os/process.h"
#include "platform/os/waits.h"
#include "support/log_output.h"
#include "support/strings.h"

namespace support {

namespace {

// Indexed by the value of dos_operation, so the order here must match the enumerators.
constexpr std::array<std::string_view, 10> operation_names = {
    "OPEN", "CREAT", "CLOSE", "TIMES", "READ", "WRITE", "RSEEK", "LSEEK", "LOCK", "UNLCK"};

std::string error_text(std::uint16_t code) {
    switch (code) {
        case platform::dos_file_not_found: return "FILE NOT FOUND";
        case platform::dos_path_not_found: return "DIR NOT FOUND";
        case platform::dos_access_denied: return "ACCESS DENIED";
        default: return std::to_string(code);
    }
}

// The line names current_file_name, which is why dos_lock and dos_finish_replacement set it from
// the handle before they call this.
void report(std::uint16_t code, dos_operation op) {
    last_dos_error = code;
    write_log_output(" DOS error [" + error_text(code) + "] on file [" + current_file_name.str() +
                     "] during [" + std::string(operation_names[static_cast<std::size_t>(op)]) +
                     "]");
    tick_delay(3000);
}

// Trailing blanks off, at most 64 characters; the result becomes current_file_name.
bool prepare_name(std::string_view name) {
    current_file_name = rtrim(name);
    return !current_file_name.empty();
}

void remember_handle(int handle) {
    // Handle 2 uses slot 0 and handle 10 slot 8; a handle outside that range is not recorded, and
    // name_of_handle then falls back to the current name.
    if (handle >= 2 && handle <= 10)
        handle_names[static_cast<std::size_t>(handle - 2)] = current_file_name;
}

}  // namespace

void init_dos_files() {
    // A count below one would make every file look missing.
    std::optional<std::int16_t> n =
        platform::parse_number<std::int16_t>(platform::get_env("RETRY_COUNT"));
    RETRY_COUNT = n && *n >= 1 ? *n : 5;
    current_file_name.clear();
    for (auto& handle_name : handle_names) handle_name.clear();
    last_dos_error = 0;
    write_failed = false;
    last_open_error = 0;
    last_seek_position = 0;
}

int dos_open(std::string_view name, int mode) {
    // Set in advance for a blank name, which returns before the platform is asked.
    last_open_error = platform::dos_file_not_found;
    if (!prepare_name(name)) return -1;
    std::uint8_t dos_mode = static_cast<std::uint8_t>(mode & 0x07);
    if (platform::dos_major_version >= 3) dos_mode |= platform::share_deny_none;
    for (int attempt = 1; attempt <= RETRY_COUNT; ++attempt) {
        platform::dos_result r = platform::open_file(current_file_name, dos_mode);
        if (r.ok()) {
            last_open_error = 0;
            remember_handle(static_cast<int>(r.value));
            return static_cast<int>(r.value);
        }
        last_open_error = r.error;
        // A missing file returns at once, with no report and no pause. A missing directory is
        // reported once and not retried; other errors use up the attempts, so a count of 5 can
        // mean five reports and about 15 seconds.
        if (r.error == platform::dos_file_not_found) return -1;
        report(r.error, dos_operation::open);
        if (r.error == platform::dos_path_not_found) return -1;
    }
    return -1;
}

// Shared by the three create functions. There is no retry, and `truncate` has no effect when
// `replacement` is set.
static int create(std::string_view name, bool truncate, bool replacement = false) {
    last_open_error = platform::dos_file_not_found;
    if (!prepare_name(name)) return -1;
    platform::dos_result r = replacement ? platform::create_replacement(current_file_name)
                                         : platform::create_file(current_file_name, truncate);
    if (!r.ok()) {
        last_open_error = r.error;
        report(r.error, dos_operation::creat);
        return -1;
    }
    last_open_error = 0;
    remember_handle(static_cast<int>(r.value));
    return static_cast<int>(r.value);
}

int dos_create(std::string_view name) { return create(name, true); }
int dos_create_keeping(std::string_view name) { return create(name, false); }
int dos_create_replacement(std::string_view name) { return create(name, true, true); }

int dos_finish_replacement(int handle, bool whole) {
    constexpr int disk_write_error = 101;
    // Preset so that an abandoned replacement also takes the error path below. When a commit
    // fails, its own code goes into the report, but the caller still gets 101.
    std::uint16_t error = disk_write_error;
    if (whole)
        error = platform::commit_replacement(handle);
    else
        platform::abandon_replacement(handle);
    if (error == 0) return 0;
    current_file_name = name_of_handle(handle);
    report(error, dos_operation::write);
    return disk_write_error;
}

static int read_retried(int handle, void* buffer, std::uint16_t count, bool check_locks) {
    for (int attempt = 1; attempt <= RETRY_COUNT; ++attempt) {
        platform::dos_result r = platform::read_file(handle, buffer, count, check_locks);
        if (r.ok()) return static_cast<int>(r.value);
        report(r.error, dos_operation::read);
        // Only a refusal such as another node's lock may clear with time, so other errors end the
        // loop after one report. A short read counts as success and returns its smaller count.
        if (r.error != platform::dos_access_denied) break;
    }
    return -1;
}

int dos_read(int handle, void* buffer, std::uint16_t count) {
    return read_retried(handle, buffer, count, true);
}

int dos_read_text(int handle, void* buffer, std::uint16_t count) {
    return read_retried(handle, buffer, count, false);
}

std::uint16_t dos_lock(int handle, std::uint32_t offset, std::uint32_t length, bool exclusive) {
    for (int attempt = 1;; ++attempt) {
        std::uint16_t error = platform::lock_region(handle, offset, length, exclusive);
        if (error == 0) return 0;
        current_file_name = name_of_handle(handle);
        report(error, dos_operation::lock);
        // The loop has no limit of its own; this test ends it, at once for errors other than
        // access denied.
        if (error != platform::dos_access_denied || attempt >= RETRY_COUNT) return error;
    }
}

int dos_write(int handle, const void* buffer, std::uint16_t count) {
    platform::dos_result r = platform::write_file(handle, buffer, count);
    if (!r.ok()) {
        report(r.error, dos_operation::write);
        write_failed = true;
        return -1;
    }
    // A short write is not reported as a DOS error: with 200 of 512 bytes written, the result is
    // 200 and write_failed is true. A later complete write clears the flag.
    write_failed = r.value != count;
    return static_cast<int>(r.value);
}

std::int32_t dos_seek(int handle, std::int32_t offset, int method) {
    platform::dos_result r = platform::seek_file(handle, offset, method);
    if (!r.ok()) {
        report(r.error, dos_operation::lseek);
        // The -1 also stays in last_seek_position, where read_exact picks it up for its message.
        return last_seek_position = -1;
    }
    return last_seek_position = static_cast<std::int32_t>(r.value);
}

std::int32_t dos_seek_record(int handle, std::uint16_t index, std::uint16_t size, int method) {
    // Multiplied in 32 bits, because record 1000 of size 100 already lies at 100000, beyond 16
    // bits.
    std::uint32_t offset = static_cast<std::uint32_t>(index) * size;
    platform::dos_result r = platform::seek_file(handle, static_cast<std::int32_t>(offset), method);
    if (!r.ok()) {
        report(r.error, dos_operation::rseek);
        return last_seek_position = -1;
    }
    return last_seek_position = static_cast<std::int32_t>(r.value);
}

void dos_close(int handle) { platform::close_file(handle); }

void dos_delete(std::string_view name) {
    if (prepare_name(name)) platform::delete_file(current_file_name);
}

bool dos_exists(std::string_view name) {
    if (!prepare_name(name)) return false;
    bool found = platform::find_first(current_file_name);
    if (support::debug_trace)
        write_log_output("dos_exists(" + current_file_name.str() + ")? -> " +
                         (found ? "TRUE" : "FALSE"));
    return found;
}

std::string_view name_of_handle(int handle) {
    if (handle >= 2 && handle <= 10) return handle_names[static_cast<std::size_t>(handle - 2)];
    return current_file_name;
}

void tick_delay(std::uint16_t ms) {
    auto now16 = [] {
        // The product wraps at 65536: tick 1191 gives 65505 and tick 1192 gives 24.
        return static_cast<std::uint16_t>(static_cast<std::uint16_t>(platform::bios_ticks()) * 55u);
    };
    const std::uint16_t start = now16();
    // Kept in 32 bits so that the end itself does not wrap. With start 64020 and 3000 ms it is
    // 67020, which the count cannot reach; the wrap to 24 falls below start and ends the wait.
    const std::uint32_t end = static_cast<std::uint32_t>(start) + ms;
    while (true) {
        // The host wants the program gone: the write-back must not wait out retries.
        if (platform::end_signalled()) return;
        std::uint16_t now = now16();
        // The end must be passed, not just reached: from 0, a wait of 3000 ends at 3025, the 55th
        // tick.
        if (now > end || now < start) return;
        // Sleep to the next tick, when the count can next change.
        std::int64_t next_tick = (static_cast<std::int64_t>(platform::bios_ticks()) + 1) * 10000;
        // A tick lasts 10000/182 ms, about 54.9. Adding 181 rounds up, so that the wait does not
        // end just before the tick and loop again for nothing. Input may end it early, and the
        // loop then checks the time again.
        platform::wait_for_input((next_tick + 181) / 182);
    }
}

}  // namespace support
