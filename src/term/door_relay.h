// The terminal of a door that the visit runs (platform/os/door_program.h), relayed: what the
// door writes goes to the caller's line as it stands (the line adds telnet's framing and
// the caller's character set) and onto the sysop's screen through its ANSI interpreter;
// the caller's keys and the sysop's go to the door. Meanwhile the visit stays under
// supervision as at a prompt: the carrier and the host's end signals, the time limit and
// its warnings, the keyboard time-out, the status rows and the sysop's function keys
// (chat, disconnect, time). A visit that ends ends the door.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line/charset_codec.h"
#include "platform/os/door_program.h"

namespace term {

// A door on CP437 gets the bytes as the program keeps them; one on UTF-8 writes UTF-8 and
// is typed UTF-8.
enum class door_charset : std::uint8_t { cp437, utf8 };

constexpr std::size_t door_keys_limit = 4096;  // typed, waiting for the door to read
constexpr std::size_t door_read_size = 4096;   // one read of what the door wrote

inline std::string running_door;  // the door's name while it runs, empty otherwise

// The relay's state while a door runs.
struct door_relay_state {
    platform::door_process* door = nullptr;  // none when no door runs
    door_charset charset = door_charset::cp437;
    std::string to_caller;          // written by the door, not yet taken by the line
    std::string keys;               // for the door, not yet taken by its terminal
    platform::utf8_reader written;  // a UTF-8 door's output cut in a character
    platform::utf8_reader typed;    // a UTF-8 caller's key cut in a character
    bool after_cr = false;          // the caller's last byte was CR: an LF or NUL now is its rest
    bool door_hung_up = false;      // nothing holds the door's terminal open any more
};
inline door_relay_state door_relay{};

void init_door_relay();
// The size the door's terminal gets: the caller's window as the line knows it, otherwise
// 80x25. The one place that reads it.
platform::door_size door_window();
// Runs the door at `path` (shown in the node list as `name`) with `env` over the program's
// environment, relays its terminal until its main process ends or the visit is to end,
// then ends what is left of it. How it ended.
platform::door_outcome relay_door(std::string_view path, std::string_view name,
                                  const std::vector<std::string>& env, door_charset charset);
// A byte the caller sent, for the door: the second byte of a split Enter is dropped, a
// UTF-8 caller's characters become CP437, and those become UTF-8 for a UTF-8 door.
void caller_byte_for_door(std::uint8_t b);
// A key the sysop typed (CP437), for the door.
void sysop_key_for_door(std::uint8_t b);
// What the door wrote, for the caller and the screen.
void door_wrote(std::string_view bytes);

}  // namespace term
