#include "support/text_file.h"

#include <algorithm>

#include "platform/dos/dos_files.h"
#include "platform/os/clock.h"
#include "platform/os/end_signals.h"
#include "support/dos_files.h"
#include "support/strings.h"

namespace support {

namespace {

constexpr int disk_write_error = 101;
constexpr int not_open_for_output = 105;
// How long an append still waits for another node's once the host has said to end: the
// write-back must be done within five seconds of its signal.
constexpr std::int64_t append_wait_after_end_ms = 2000;

char* buf(text_file& f) { return f.buffer ? f.buffer : f.own_buffer.data(); }
std::size_t capacity(const text_file& f) { return f.buffer ? f.buffer_size : f.own_buffer.size(); }

void start(text_file& f, int handle, text_file::state mode, bool plain = false) {
    f.plain = plain;
    f.handle = handle;
    f.mode = mode;
    f.pos = 0;
    f.filled = 0;
    f.drained = false;
    f.io_error = 0;
}

// A failed open that left no error code counts as 2, so a negative handle cannot give 0, which
// means success.
int open_result(int handle) { return handle >= 0 ? 0 : (last_open_error ? last_open_error : 2); }

bool fill(text_file& f) {
    if (f.drained) return false;
    int n;
    auto size = static_cast<std::uint16_t>(capacity(f));
    if (f.plain) {
        platform::dos_result r = platform::read_file(f.handle, buf(f), size, false);
        n = r.ok() ? static_cast<int>(r.value) : -1;
    } else {
        n = dos_read_text(f.handle, buf(f), size);
    }
    if (n <= 0) {
        f.drained = true;
        return false;
    }
    f.filled = static_cast<std::size_t>(n);
    f.pos = 0;
    return true;
}

// Next byte of an input file, or -1 at its end.
int peek(text_file& f) {
    if (f.mode != text_file::state::input) return -1;
    // Both are 0 after start, so the first peek reads the first block.
    if (f.pos == f.filled && !fill(f)) return -1;
    // The cast keeps bytes from 128 up positive, so that 255 is not taken for the end.
    return static_cast<unsigned char>(buf(f)[f.pos]);
}

void flush(text_file& f) {
    if (f.pos == 0) return;
    dos_write(f.handle, buf(f), static_cast<std::uint16_t>(f.pos));
    if (write_failed) f.io_error = disk_write_error;
    // The buffer is emptied even after a failed write; only io_error remembers the loss.
    f.pos = 0;
}

// Waits for the whole-file lock that keeps the appends of several nodes apart, as long as
// the visit may last: a text written without it could land over another machine's on a
// network file system. 0, or the lock's error: 5 when it had not come by a while after
// the host's end signal, another when the file system takes no locks.
std::uint16_t lock_for_append(int handle) {
    std::int64_t pause_ms = 5;
    std::int64_t give_up = -1;
    while (true) {
        std::uint16_t error = platform::lock_appends(handle);
        if (error != platform::dos_access_denied) return error;
        std::int64_t now = platform::monotonic_ms();
        if (platform::end_signalled() && give_up < 0) give_up = now + append_wait_after_end_ms;
        if (give_up >= 0 && now >= give_up) return error;
        pause_ms = std::min<std::int64_t>(pause_ms * 2, 200);
        platform::sleep_until(now + pause_ms);
    }
}

// New text replaces an end-of-file mark in the file's last 128-byte block.
void position_for_append(int handle) {
    std::int32_t length = dos_seek(handle, 0, 2);
    if (length <= 0) return;
    // Start of the last block: length 300 gives 299 / 128 * 128 = 256, and length 256 gives 128
    // rather than an empty block at 256.
    std::int32_t block = (length - 1) / 128 * 128;
    dos_seek(handle, block, 0);
    char tail[128];
    int n = dos_read(handle, tail, sizeof tail);
    if (n < 0) n = 0;
    int at = n;
    for (int i = 0; i < n; ++i)
        if (tail[i] == eof_mark) {
            at = i;
            break;
        }
    // With length 300 and a mark at tail[40], writing starts at 296; without a mark it starts
    // behind the bytes read.
    dos_seek(handle, block + at, 0);
}

}  // namespace

void assign_text(text_file& f, std::string_view name) {
    if (f.mode != text_file::state::closed) close_text(f);
    f.name = std::string(name);
    // cant_open and run_time_error take the name they report from current_file_name.
    current_file_name = rtrim(name);
    // Goes back to the file's own buffer, so set_text_buffer has to come after assign_text.
    f.buffer = nullptr;
    f.buffer_size = 0;
}

void set_text_buffer(text_file& f, char* buffer, std::size_t size) {
    f.buffer = buffer;
    // fill and flush pass sizes as 16 bits, where 65536 would become 0. The buffer stays the
    // caller's and has to last until close_text, which may still flush from it.
    f.buffer_size = size > 65535 ? 65535 : size;
}

int reset_text(text_file& f) {
    if (f.mode != text_file::state::closed) close_text(f);
    int h = dos_open(f.name, 0);
    if (h < 0) return open_result(h);
    start(f, h, text_file::state::input);
    return 0;
}

int reset_text_plain(text_file& f) {
    if (f.mode != text_file::state::closed) close_text(f);
    std::string name = rtrim(f.name);
    if (name.empty()) return platform::dos_file_not_found;
    platform::dos_result r =
        platform::open_file(name, platform::access_read | platform::share_deny_none);
    if (!r.ok()) return r.error;
    // The plain flag makes fill and close_text use the platform calls too, in keeping with the
    // direct open above.
    start(f, static_cast<int>(r.value), text_file::state::input, true);
    return 0;
}

int rewrite_text(text_file& f) {
    if (f.mode != text_file::state::closed) close_text(f);
    int h = dos_create(f.name);
    if (h < 0) return open_result(h);
    start(f, h, text_file::state::output);
    return 0;
}

int append_text(text_file& f) {
    if (f.mode != text_file::state::closed) close_text(f);
    // Another node may create the file between the look and the create: the create keeps
    // what that node wrote, and the end is found only once the append lock is held.
    int h = dos_exists(f.name) ? dos_open(f.name, 2) : dos_create_keeping(f.name);
    if (h < 0) return open_result(h);
    if (std::uint16_t error = lock_for_append(h)) {
        dos_close(h);
        return error;
    }
    position_for_append(h);
    start(f, h, text_file::state::output);
    return 0;
}

int close_text(text_file& f) {
    if (f.mode == text_file::state::closed) return 0;
    // Has to come before the handle is closed, and may set the io_error returned below.
    if (f.mode == text_file::state::output) flush(f);
    if (f.plain)
        platform::close_file(f.handle);
    else
        dos_close(f.handle);
    f.handle = -1;
    f.mode = text_file::state::closed;
    return f.io_error;
}

bool text_eof(text_file& f) {
    int c = peek(f);
    return c < 0 || c == eof_mark;
}

std::string read_line(text_file& f) {
    std::string line;
    while (true) {
        int c = peek(f);
        if (c < 0) break;
        if (c == eof_mark) {
            // A mark at the start of a line comes back as a line of its own, which tells it from
            // an empty line. It is not consumed, so text_eof stays true.
            if (line.empty()) line = std::string(1, eof_mark);
            break;
        }
        ++f.pos;
        if (c == '\n') break;
        if (c == '\r') continue;
        // Characters past 255 are read and dropped, so the next call still starts at the next
        // line.
        if (line.size() < 255) line += static_cast<char>(c);
    }
    return line;
}

// Unlike read_line, this returns an end-of-file mark as an ordinary character and moves past it.
int read_char(text_file& f) {
    int c = peek(f);
    if (c >= 0) ++f.pos;
    return c;
}

int write_text(text_file& f, std::string_view s) {
    if (f.mode != text_file::state::output) return not_open_for_output;
    while (!s.empty()) {
        std::size_t room = capacity(f) - f.pos;
        std::size_t n = s.size() < room ? s.size() : room;
        std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n), buf(f) + f.pos);
        f.pos += n;
        s.remove_prefix(n);
        // Flushing as soon as the buffer is full leaves room for the next pass; with no room the
        // loop would never end.
        if (f.pos == capacity(f)) flush(f);
    }
    return f.io_error;
}

int write_line(text_file& f, std::string_view s) {
    write_text(f, s);
    // This result also covers the first call, since io_error is kept between the two.
    return write_text(f, "\r\n");
}

}  // namespace support
