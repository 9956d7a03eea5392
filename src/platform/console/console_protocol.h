// The console socket's messages, between a visit and `portico --attach`: a type byte, a
// 16-bit length (low byte first) and that many bytes. Sizes and numbers are 16-bit, low
// byte first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class attach_message : std::uint8_t {
    // From the attaching terminal.
    hello = 'H',  // role ('A' attach, 'L' list the visit), rows, columns
    keys = 'K',   // PC keyboard bytes, whole keys (an extended key's 0 and scan code)
    size = 'S',   // rows, columns, after the terminal was resized
    take = 'T',   // a watcher: '1' takes the keyboard (when nobody types), '0' gives it back
    // From the visit.
    screen = 'D',   // bytes for the terminal
    about = 'I',    // level, minutes left, minutes on line, then the caller's name (CP437)
    door = 'O',     // before `about` while a door runs: the door's name (CP437)
    shell = 'P',    // the sysop's shell runs on the pty whose master comes with this message
    back = 'B',     // the shell has ended
    ended = 'E',    // the visit has ended: its exit code (one byte)
    refused = 'R',  // why the terminal may not attach, as text
    // To a watcher, whenever it changed: level, minutes left, minutes on line, seconds since
    // the last key, the screen's rows, the caller's name's length, the name, then what the
    // caller is in (the menu, a door), both CP437.
    status = 'N',
    keyboard = 'Y',  // to a watcher, whenever it changed: '1' its keys count, '0' it watches
};

constexpr char role_attach = 'A';
constexpr char role_list = 'L';
constexpr char role_watch = 'W';  // attach, but type only after taking the keyboard
constexpr std::size_t max_payload = 0xFFFF;
constexpr std::size_t header_size = 3;

// The message whole; a payload beyond max_payload is cut.
std::string pack_message(attach_message type, std::string_view payload = {});
// Messages of any payload size: as many as it takes.
std::string pack_messages(attach_message type, std::string_view payload);
void append_u16(std::string& out, int value);
// The 16-bit number at pos of the payload; 0 past its end.
int u16_at(std::string_view payload, std::size_t pos);

// What a status message tells a watcher of the visit.
struct visit_status {
    int level = 0;
    int minutes_left = 0;  // may be below 0
    int minutes_on = 0;
    int idle_seconds = 0;
    int rows = 0;  // the screen's
    std::string caller, doing;
};
std::string status_payload(const visit_status& s);
// What a payload says; whatever it lacks is 0 or empty.
visit_status read_status(std::string_view payload);

// A descriptor passed along with bytes on the socket (the pty of the sysop's shell).
// The bytes sent, or -1; never blocks.
long send_with_descriptor(int socket, std::string_view bytes, int fd);
// What the socket has, into buf, as recv() counts; a descriptor that came along replaces
// passed_fd (an older one is closed).
long receive_with_descriptor(int socket, char* buf, std::size_t size, int& passed_fd);

enum class unpack_result : std::uint8_t { message, incomplete, broken };

// Takes the first whole message from the front of buf. A payload announced longer than
// limit breaks the stream (the other side is not what it claims to be).
unpack_result unpack_message(std::string& buf, attach_message& type, std::string& payload,
                             std::size_t limit);

}  // namespace platform
