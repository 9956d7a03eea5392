// The sysop's terminal, onto which the PC screen is rendered: changed cells only, CP437 as
// UTF-8, attributes as colours, at most about 60 frames a second and always before a wait
// and at exit. It is opened at start but shows nothing until attached, because it may
// still turn out to be the caller's own line.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc_screen.h"

namespace platform {

enum class console_mode : std::uint8_t { none, pending, attached };

constexpr std::int64_t frame_interval_ms = 16;

inline console_mode console_state = console_mode::none;  // open and waiting, or rendering
inline int console_fd = -1;                 // the terminal, -1 when there is none
inline int console_rows_seen = 0;           // its size when opened; 0 when not a terminal
inline int console_cols_seen = 0;
inline std::array<screen_cell, screen_columns * max_screen_rows> shown_cells{};  // what it shows
inline bool shown_unknown = true;           // its content is not known: redraw every cell
inline int shown_attr = -1;                 // attribute of its colour state, -1 unknown
inline int shown_col = 0, shown_row = 0;    // its cursor, 0 when not known
inline bool shown_cursor_visible = true;    // whether its cursor is showing
inline std::int64_t last_frame_ms = 0;      // when the last frame was sent
// The terminal's own mode, to restore, is kept in console.cpp with the termios headers.

// Opens the device named by LOCALCON, else /dev/tty; LOCALCON=none, or a device that does
// not open, gives no console. A console opened before is closed first.
void console_open();
bool console_attached();
// Raw mode and rendering from now on, starting with the whole screen.
void console_attach();
// Gives the terminal back as it was and forgets it, showing nothing more (for a console
// that turns out to be the caller's line, or that went away).
void console_release();
// The terminal lent to another program (the sysop's shell): the last frame shown, then the
// terminal in its own mode until console_take_back, which puts it in raw mode again and
// draws the whole screen, since the other program wrote over it.
void console_lend();
void console_take_back();
// Whether fd is the same terminal as the console.
bool console_is_terminal(int fd);
// After a write of text: a frame when the last one is a frame interval old.
void console_update();
// The frame now, when attached and anything changed.
void console_flush();
// What the process's end does: a pending console is attached, the last screen shown, the
// terminal given back.
void console_end();
// The bytes that bring the terminal from what it shows to the screen, as one string; the
// model of the terminal takes the change.
std::string console_frame();

}  // namespace platform
