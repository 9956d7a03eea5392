#include "platform/console/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/console/console.h"
#include "platform/os/waits.h"

namespace platform {

namespace {

constexpr std::uint8_t del = 127, backspace = 8;

// The sysop's terminal: Alt and a letter are keys of their own; characters are UTF-8.
constexpr key_reading console_reading{true, true};

// Keys from the front of raw_keys while there is room for one; a full raw buffer cannot
// wait for more, so its front is taken as it stands.
void decode(bool timed_out) {
    std::size_t pos = 0;
    while (pos < raw_count && key_count + 2 <= key_buffer_size) {
        std::string_view rest(raw_keys.data() + pos, raw_count - pos);
        decoded_key k =
            decode_key(rest, timed_out || rest.size() == raw_buffer_size, console_reading);
        if (k.length == 0) break;
        if (k.kind == key_kind::extended) {
            key_sources[key_count] = key_sources[key_count + 1] = console_keys;
            key_buffer[key_count++] = 0;
            key_buffer[key_count++] = k.value;
        } else if (k.kind == key_kind::byte && k.value != 0) {
            // A NUL (Ctrl-@, Ctrl-Space) would start an extended key and make the next key
            // a scan code: it is a key without an action.
            key_sources[key_count] = console_keys;
            key_buffer[key_count++] = k.value == del ? backspace : k.value;
        }
        pos += k.length;
    }
    std::memmove(raw_keys.data(), raw_keys.data() + pos, raw_count - pos);
    raw_count -= pos;
}

bool room_for_input() { return raw_count < raw_buffer_size && key_count + 2 <= key_buffer_size; }

// False when the terminal has gone away; it is then released.
bool read_console() {
    if (raw_count == raw_buffer_size) return true;
    ssize_t n = ::read(console_fd, raw_keys.data() + raw_count, raw_buffer_size - raw_count);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) {
        console_release();
        return false;
    }
    raw_count += static_cast<std::size_t>(n);
    decode(false);
    return true;
}

// Reads what poll() found, then settles the raw bytes: a partial sequence left at the end
// gets the escape time-out to be completed.
void serve_console(short revents) {
    if (revents & POLLIN) {
        if (!read_console()) return;
    } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        console_release();
        return;
    }
    decode(false);
    while (raw_count > 0 && key_count + 2 <= key_buffer_size && console_attached()) {
        pollfd p{console_fd, POLLIN, 0};
        if (::poll(&p, 1, escape_timeout_ms) > 0 && (p.revents & POLLIN)) {
            if (!read_console()) return;
        } else {
            decode(true);
        }
    }
}

void watch_console(int& fd, short& events) {
    if (!console_attached() || !room_for_input()) return;
    fd = console_fd;
    events = POLLIN;
}

// The wait source belongs to the process, not to one opening of the keyboard.
bool source_registered = false;

}  // namespace

void init_keyboard() {
    key_count = 0;
    raw_count = 0;
    last_key_source = console_keys;
    if (source_registered) return;
    source_registered = true;
    add_wait_source({watch_console, serve_console});
}

std::size_t keyboard_input(std::string_view raw) {
    std::size_t n = std::min(raw.size(), raw_buffer_size - raw_count);
    std::memcpy(raw_keys.data() + raw_count, raw.data(), n);
    raw_count += n;
    decode(false);
    return n;
}

std::size_t keyboard_push(std::string_view pc_bytes, int source) {
    std::size_t taken = 0;
    while (taken < pc_bytes.size()) {
        const std::size_t length = pc_bytes[taken] == 0 ? 2 : 1;
        if (taken + length > pc_bytes.size()) return pc_bytes.size();
        if (key_count + length > key_buffer_size) break;
        for (std::size_t i = 0; i < length; ++i) {
            key_sources[key_count] = source;
            key_buffer[key_count++] = static_cast<std::uint8_t>(pc_bytes[taken++]);
        }
    }
    return taken;
}

void keyboard_escape_timeout() { decode(true); }

void keyboard_poll() {
    if (other_keys_hook) other_keys_hook();
    if (!console_attached() || key_count + 2 > key_buffer_size) return;
    pollfd p{console_fd, static_cast<short>(raw_count < raw_buffer_size ? POLLIN : 0), 0};
    ::poll(&p, 1, 0);
    serve_console(p.revents);
}

bool sysop_gave_up() {
    keyboard_poll();
    return std::find(
               key_buffer.begin(), key_buffer.begin() + static_cast<std::ptrdiff_t>(key_count),
               std::uint8_t{3}) != key_buffer.begin() + static_cast<std::ptrdiff_t>(key_count);
}

bool keyboard_has_byte() { return key_count > 0; }

std::uint8_t keyboard_take() {
    std::uint8_t b = key_buffer[0];
    last_key_source = key_sources[0];
    std::memmove(key_buffer.data(), key_buffer.data() + 1, key_count - 1);
    std::memmove(key_sources.data(), key_sources.data() + 1, (key_count - 1) * sizeof(int));
    --key_count;
    decode(false);  // keys that waited for room
    return b;
}

}  // namespace platform
