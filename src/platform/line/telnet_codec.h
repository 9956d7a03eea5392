// Telnet on the caller's line, through libtelnet: data going out has its IAC bytes
// doubled, commands and negotiations coming in are taken out (and answered), so the line
// carries only the caller's bytes either way. A sequence cut between two reads is
// completed by the next.
#pragma once

#include <cstddef>

namespace platform {

using telnet_sink = void (*)(const char* bytes, std::size_t n);

inline bool telnet_active = false;  // a session is running
// The peer's last word on our echo was DONT ECHO: its own terminal echoes (a client in
// line mode), so what the caller types is not echoed back to it.
inline bool telnet_peer_echoes = false;
// The caller's window as its client last told it (NAWS): columns and rows, 0 for what it
// has not told.
struct window_size {
    int columns = 0, rows = 0;
};
inline window_size caller_window{};
// The session's libtelnet state is kept in telnet_codec.cpp with libtelnet's header.

// Starts a session: `data` takes the caller's bytes, `wire` the bytes for the peer. With
// offer, the options that make a plain telnet client a character terminal are offered:
// we echo, no go-ahead, binary both ways; and the client is asked for its window's size,
// which it may also offer by itself.
void telnet_start(bool offer, telnet_sink data, telnet_sink wire);
void telnet_stop();
// Bytes read from the peer.
void telnet_decode(const char* bytes, std::size_t n);
// The caller's bytes, to go out.
void telnet_encode(const char* bytes, std::size_t n);

}  // namespace platform
