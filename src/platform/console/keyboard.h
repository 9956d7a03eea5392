// The local keyboard: the sysop's terminal read through the waits, its key sequences
// turned into PC keyboard bytes. Printable characters become their CP437 byte, DEL the
// PC's backspace (8), and an extended key 0 followed by its scan code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/console/key_decoder.h"

namespace platform {

constexpr std::size_t key_buffer_size = 32;
constexpr std::size_t raw_buffer_size = 32;
// How long the rest of a key sequence may take before its bytes are keys of their own.
constexpr int escape_timeout_ms = 50;

constexpr int console_keys = 0;  // the source of the console's keys; an attached sysop's is its id

inline std::array<std::uint8_t, key_buffer_size> key_buffer{};  // PC bytes, oldest first
inline std::array<int, key_buffer_size> key_sources{};          // who typed each of them
inline std::size_t key_count = 0;                               // bytes in key_buffer
inline int last_key_source = console_keys;                      // who typed the byte taken last
// Other keyboards (an attached sysop's) hand their keys over when the keyboard is polled.
inline void (*other_keys_hook)() = nullptr;
inline std::array<char, raw_buffer_size> raw_keys{};  // terminal bytes not decoded yet
inline std::size_t raw_count = 0;                     // bytes in raw_keys

// Empties the buffers; the first call makes the keyboard one of the waits' sources.
void init_keyboard();
// Terminal bytes into the decoder, as many as fit; returns how many were taken. A partial
// sequence stays until more bytes come or the escape time-out passes.
std::size_t keyboard_input(std::string_view raw);
// Keys another keyboard decoded already (PC bytes, an extended key as 0 and its scan
// code), as many whole keys as fit; returns the bytes taken. A 0 without a scan code after
// it is no key and is taken as nothing.
std::size_t keyboard_push(std::string_view pc_bytes, int source);
// The escape time-out passed: a partial sequence is taken as the bytes it is.
void keyboard_escape_timeout();
// Reads what the attached console holds, without blocking longer than the escape time-out.
void keyboard_poll();
// Ctrl-C typed at the console (read now): the console is raw, so the key is no signal.
bool sysop_gave_up();
bool keyboard_has_byte();
// The oldest byte, its source now last_key_source; call only when keyboard_has_byte().
std::uint8_t keyboard_take();

}  // namespace platform
