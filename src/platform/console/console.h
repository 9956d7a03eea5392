// platform/console: the sysop's console: this terminal and its renderer, the keyboard and
// the key decoder, the output queue, the console socket, its protocol and the --attach
// client. It may use platform/os, platform/line and platform/pc (the screen it shows, the
// scan codes its keys become).
//
// The sysop's terminal, onto which the PC screen is rendered (terminal_view.h), at most
// about 60 frames a second and always before a wait and at exit. It is opened at start but
// shows nothing until attached, because it may still turn out to be the caller's own line.
// Its size is read again when it changes. A terminal that stops reading never holds the
// visit up: frames are skipped while it is behind, and one that takes nothing for two
// seconds is dropped for the rest of the visit, as if there had been none.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console/output_queue.h"
#include "platform/console/terminal_view.h"

namespace platform {

enum class console_mode : std::uint8_t { none, pending, attached };

constexpr std::int64_t frame_interval_ms = 16;
constexpr std::int64_t console_stall_ms = 2000;

// Other terminals that show the screen (those attached through the console socket) take
// their frames along with the console's; their server fills this in when it starts.
struct screen_viewers {
    bool (*any)() = nullptr;      // whether one is attached
    void (*frame)() = nullptr;    // each its frame, unless it is behind
    void (*repaint)() = nullptr;  // each drawn whole with its next frame
};

inline console_mode console_state = console_mode::none;  // open and waiting, or rendering
inline int console_fd = -1;                              // the terminal, -1 when there is none
inline int console_rows_seen = 0;  // its size when opened; 0 when not a terminal
inline int console_cols_seen = 0;
inline terminal_view console_view;      // what it shows
inline output_queue console_output;     // what it has not taken yet
inline std::int64_t last_frame_ms = 0;  // when the last frame was made
inline screen_viewers other_viewers;    // the attached terminals, when served
// Told once, after a console that stopped reading was dropped (the visit logs it).
inline void (*console_dropped_hook)() = nullptr;
// The terminal's own mode, to restore, is kept in console.cpp with the termios headers.

// Opens the device named by LOCALCON, else /dev/tty; LOCALCON=none, or a device that does
// not open, gives no console. A console opened before is closed first.
void console_open();
bool console_attached();
// Raw mode and rendering from now on, starting with the whole screen, when the console is
// open and waiting; otherwise nothing. Attached before the caller's line is known, the
// console shows a fatal end to the operator, who may end its pause with a key.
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
// Whether the console is the caller's line.
bool line_on_console();
// After a write of text: a frame when the last one is a frame interval old.
void console_update();
// The frame now, on the console and every attached terminal, where anything changed.
void console_flush();
// Every terminal showing the screen is drawn whole with its next frame.
void console_repaint();
// What the process's end does: a pending console is attached, the last screen shown, the
// cursor left on a fresh line below it, the terminal given back.
void console_end();
// The console's frame as one string, the marks of changed rows cleared (for tests).
std::string console_frame();

}  // namespace platform
