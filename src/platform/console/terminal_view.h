// A terminal that shows the PC screen (the local console, or a sysop attached through the
// console socket): what it shows as far as the program knows, and the bytes that bring it
// to the screen. Changed cells only, CP437 as UTF-8, attributes as colours. A terminal
// smaller than the screen keeps the status rows (the screen's last two) on its last rows,
// shows the rows of the text area that hold the cursor above them and a one-line note that
// it is too small; a larger one shows the screen at its top left.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/pc/pc_screen.h"

namespace platform {

constexpr std::string_view size_note = "The console needs 80x25";  // followed by the size
constexpr std::uint8_t size_note_attr = 0x4F;                      // bright white on red
constexpr std::uint8_t watch_note_attr = 0x74;                     // red on grey, in the status row

struct terminal_view {
    int rows = 0, cols = 0;  // the terminal's size; 0 when not known (taken as the screen's)
    std::array<screen_cell, screen_columns * max_screen_rows> shown{};  // by terminal row
    bool unknown = true;          // what it shows is not known: clear it and draw every cell
    bool behind = false;          // it missed frames: every row is compared with the screen
    int attr = -1;                // attribute of its colour state, -1 unknown
    int col = 0, row = 0;         // its cursor, 0 when not known
    bool cursor_visible = true;   // whether its cursor is showing
    std::string_view watch_note;  // shown at the right end of its last row, when not empty
    int offset = 0;               // the text area's rows above the first it shows
};

// A view that knows nothing yet, of a terminal of the given size.
void reset_view(terminal_view& view, int rows, int cols);

// The bytes that bring the terminal from what it shows to the screen (empty when nothing
// changed for it); the view takes the change. Rows the screen marked unchanged are skipped
// unless the view is unknown or behind; frames_done() clears those marks once every view
// has had its frame.
std::string view_frame(terminal_view& view);
void frames_done();

// The bytes that leave the terminal for whatever comes next: colours and cursor as they
// were, and the cursor at the start of a fresh line below the last row shown in use.
std::string view_leave(const terminal_view& view);

}  // namespace platform
