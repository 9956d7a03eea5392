#include "platform/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/waits.h"

namespace platform {

namespace {

struct raw_key {
    std::string_view sequence;
    std::uint8_t scan;
};

// The spellings of the keys that terminals send, a row each; synonyms are extra rows.
constexpr raw_key raw_keys_table[] = {
    // xterm
    {"\x1bOP", 0x3B}, {"\x1bOQ", 0x3C}, {"\x1bOR", 0x3D}, {"\x1bOS", 0x3E},
    {"\x1b[15~", 0x3F}, {"\x1b[17~", 0x40}, {"\x1b[18~", 0x41}, {"\x1b[19~", 0x42},
    {"\x1b[20~", 0x43}, {"\x1b[21~", 0x44},
    {"\x1b[1;2P", 0x54}, {"\x1b[1;2Q", 0x55}, {"\x1b[1;2R", 0x56}, {"\x1b[1;2S", 0x57},
    {"\x1b[15;2~", 0x58}, {"\x1b[17;2~", 0x59}, {"\x1b[18;2~", 0x5A}, {"\x1b[19;2~", 0x5B},
    {"\x1b[20;2~", 0x5C}, {"\x1b[21;2~", 0x5D},
    {"\x1b[A", 0x48}, {"\x1b[B", 0x50}, {"\x1b[C", 0x4D}, {"\x1b[D", 0x4B},
    {"\x1bOA", 0x48}, {"\x1bOB", 0x50}, {"\x1bOC", 0x4D}, {"\x1bOD", 0x4B},
    {"\x1b[H", 0x47}, {"\x1b[F", 0x4F}, {"\x1bOH", 0x47}, {"\x1bOF", 0x4F},
    // VT220 and the Linux console
    {"\x1b[1~", 0x47}, {"\x1b[4~", 0x4F}, {"\x1b[2~", 0x52}, {"\x1b[3~", 0x53},
    {"\x1b[5~", 0x49}, {"\x1b[6~", 0x51},
    {"\x1b[[A", 0x3B}, {"\x1b[[B", 0x3C}, {"\x1b[[C", 0x3D}, {"\x1b[[D", 0x3E},
    {"\x1b[[E", 0x3F},
    // Shift-F1..F10 as F11..F20 (VT220, the Linux console, rxvt)
    {"\x1b[23~", 0x54}, {"\x1b[24~", 0x55}, {"\x1b[25~", 0x56}, {"\x1b[26~", 0x57},
    {"\x1b[28~", 0x58}, {"\x1b[29~", 0x59}, {"\x1b[31~", 0x5A}, {"\x1b[32~", 0x5B},
    {"\x1b[33~", 0x5C}, {"\x1b[34~", 0x5D},
    // rxvt
    {"\x1b[11~", 0x3B}, {"\x1b[12~", 0x3C}, {"\x1b[13~", 0x3D}, {"\x1b[14~", 0x3E},
    {"\x1b[7~", 0x47}, {"\x1b[8~", 0x4F},
};

// A complete row is found by its prefix, so none may begin another.
constexpr bool no_row_begins_another() {
    for (const raw_key& a : raw_keys_table)
        for (const raw_key& b : raw_keys_table)
            if (&a != &b && b.sequence.starts_with(a.sequence)) return false;
    return true;
}
static_assert(no_row_begins_another());

// The PC scan codes of the letter keys, A to Z, for Alt and a letter.
constexpr std::uint8_t letter_scan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

constexpr char esc = 0x1b;
constexpr std::uint8_t del = 127, backspace = 8;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::uint8_t scan_of_letter(char c) {
    return letter_scan[(c | 0x20) - 'a'];
}

// Control-sequence grammar, for sequences the table does not know: the length of a whole
// one, 0 while it is incomplete, -1 when the bytes are no such sequence.
int unknown_sequence_length(std::string_view raw) {
    if (raw.size() < 2) return 0;
    if (raw[1] == '[') {
        for (std::size_t i = 2; i < raw.size(); ++i) {
            auto b = static_cast<unsigned char>(raw[i]);
            if (b >= 0x40 && b <= 0x7E) return static_cast<int>(i + 1);
            if (b < 0x20 || b > 0x3F) return -1;
        }
        return 0;
    }
    if (raw[1] == 'O') {
        if (raw.size() < 3) return 0;
        auto b = static_cast<unsigned char>(raw[2]);
        return b >= 0x40 && b <= 0x7E ? 3 : -1;
    }
    return -1;
}

// What one key at the front of raw gives: its length (0 while it may still grow) and up
// to two PC bytes.
struct decoded_key {
    std::size_t length = 0;
    std::uint8_t bytes[2] = {0, 0};
    std::size_t count = 0;
};

decoded_key one_byte(std::size_t length, std::uint8_t b) { return {length, {b, 0}, 1}; }
decoded_key extended(std::size_t length, std::uint8_t scan) { return {length, {0, scan}, 2}; }
decoded_key dropped(std::size_t length) { return {length, {0, 0}, 0}; }

decoded_key decode_escape(std::string_view raw, bool final) {
    key_sequence_match m = match_key_sequence(raw);
    if (m.match == key_match::complete) return extended(m.length, m.scan);
    if (m.match == key_match::not_a_key) {
        int n = unknown_sequence_length(raw);
        if (n > 0) return dropped(static_cast<std::size_t>(n));
        if (n == 0 && !final) return {};
        return one_byte(1, esc);
    }
    if (!final) return {};
    if (raw.size() >= 2 && is_letter(raw[1])) return extended(2, scan_of_letter(raw[1]));
    return one_byte(1, esc);
}

decoded_key decode_utf8(std::string_view raw, bool final) {
    auto lead = static_cast<unsigned char>(raw[0]);
    std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0) return dropped(1);
    if (raw.size() < length) return final ? dropped(1) : decoded_key{};
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        auto b = static_cast<unsigned char>(raw[i]);
        if ((b & 0xC0) != 0x80) return dropped(1);
        cp = (cp << 6) | (b & 0x3F);
    }
    int byte = cp437_from_unicode(cp);
    return byte < 0 ? dropped(length) : one_byte(length, static_cast<std::uint8_t>(byte));
}

decoded_key decode_one(std::string_view raw, bool final) {
    auto b = static_cast<unsigned char>(raw[0]);
    // A NUL (Ctrl-@, Ctrl-Space) would start an extended key and make the next key a scan
    // code: it is a key without an action.
    if (b == 0) return dropped(1);
    if (b == static_cast<unsigned char>(esc)) return decode_escape(raw, final);
    if (b == del) return one_byte(1, backspace);
    if (b < 0x80) return one_byte(1, b);
    return decode_utf8(raw, final);
}

// Keys from the front of raw_keys while there is room for one; a full raw buffer cannot
// wait for more, so its front is taken as it stands.
void decode(bool timed_out) {
    std::size_t pos = 0;
    while (pos < raw_count && key_count + 2 <= key_buffer_size) {
        std::string_view rest(raw_keys.data() + pos, raw_count - pos);
        decoded_key k = decode_one(rest, timed_out || rest.size() == raw_buffer_size);
        if (k.length == 0) break;
        for (std::size_t i = 0; i < k.count; ++i) key_buffer[key_count++] = k.bytes[i];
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

key_sequence_match match_key_sequence(std::string_view raw) {
    bool partial = false;
    for (const raw_key& row : raw_keys_table) {
        if (raw.starts_with(row.sequence)) return {key_match::complete, row.sequence.size(), row.scan};
        if (row.sequence.starts_with(raw)) partial = true;
    }
    if (partial) return {key_match::partial, 0, 0};
    // ESC O followed by more is a key the table does not know; alone it is Alt-O.
    bool ss3 = raw.size() > 2 && raw[1] == 'O';
    if (raw.size() >= 2 && raw[0] == esc && is_letter(raw[1]) && !ss3)
        return {key_match::complete, 2, scan_of_letter(raw[1])};
    return {};
}

void init_keyboard() {
    key_count = 0;
    raw_count = 0;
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

void keyboard_escape_timeout() { decode(true); }

void keyboard_poll() {
    if (!console_attached() || key_count + 2 > key_buffer_size) return;
    pollfd p{console_fd, static_cast<short>(raw_count < raw_buffer_size ? POLLIN : 0), 0};
    ::poll(&p, 1, 0);
    serve_console(p.revents);
}

bool keyboard_has_byte() { return key_count > 0; }

std::uint8_t keyboard_take() {
    std::uint8_t b = key_buffer[0];
    std::memmove(key_buffer.data(), key_buffer.data() + 1, key_count - 1);
    --key_count;
    decode(false);  // keys that waited for room
    return b;
}

}  // namespace platform
