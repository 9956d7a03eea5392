// The PC's text screen in memory: 80 columns of (character, attribute) cells, a window that
// output is confined to, a cursor within it, and the console's rules for written bytes.
// The console renders it onto the sysop's terminal; nothing here knows that terminal.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

constexpr int screen_columns = 80;
constexpr int min_screen_rows = 25;
constexpr int max_screen_rows = 50;
constexpr std::uint8_t video_mode_colour = 3;
constexpr std::uint8_t video_mode_mono = 7;

struct screen_cell {
    std::uint8_t ch = ' ';     // CP437
    std::uint8_t attr = 0x07;  // bits 0-3 foreground (3 bright), 4-6 background, 7 blink
    friend bool operator==(screen_cell, screen_cell) = default;
};

inline int screen_rows = min_screen_rows;  // rows of the screen: text_rows + 2
inline std::array<screen_cell, screen_columns * max_screen_rows> screen_cells{};  // rows of cells
// Where each screen row's cells are kept in screen_cells: a window as wide as the screen
// scrolls by passing its rows round, not by moving their cells. Cells are reached through
// screen_cell_at.
inline std::array<std::uint8_t, max_screen_rows> screen_row_slot{};
inline int window_x1 = 1, window_y1 = 1;  // the window's top left corner, screen coordinates
inline int window_x2 = screen_columns, window_y2 = min_screen_rows;  // its bottom right corner
inline int cursor_x = 1, cursor_y = 1;               // the text cursor, 1-based within the window
inline std::uint8_t screen_attr = 0x07;              // attribute of written and cleared cells
inline std::uint8_t video_mode = video_mode_colour;  // 7 on a monochrome adapter; 3 on Linux
inline bool cursor_placed = false;      // the hardware cursor was put apart from the text cursor
inline int placed_x = 1, placed_y = 1;  // where it was put, screen coordinates
inline std::array<bool, max_screen_rows> row_changed{};  // rows changed since the renderer looked
inline bool screen_changed = false;                      // cells, cursor or a bell wait to be shown
inline int bells_sounded = 0;                            // bells since the renderer looked

// A blank screen of the given rows (25 to 50), window the whole screen, attribute 07h.
void init_pc_screen(int rows);

// A window with corners reversed or off the screen is ignored (false); otherwise the
// cursor goes to its top left corner.
bool screen_set_window(int x1, int y1, int x2, int y2);
// Window-relative; a position outside the window is ignored (false).
bool screen_goto(int x, int y);
// Characters at the cursor, advancing and wrapping; CR, LF, BS and BEL as the console
// treats them. Every other byte is shown as its glyph.
void screen_write(std::string_view bytes);
// The same up to the first `stop` byte, which is not written: how many bytes were. A stop
// of no_stop writes them all.
constexpr int no_stop = 256;
std::size_t screen_write_until(std::string_view bytes, int stop);
// Blanks in the current attribute: the whole window (cursor to its top left corner), or
// from the cursor to the window's right edge.
void screen_clear_window();
void screen_clear_eol();
// The hardware cursor at a screen position, past the window; a row beyond the screen
// hides it. The next text-cursor operation brings it back.
void screen_place_cursor(int col, int row);

// 1-based screen coordinates.
inline screen_cell& screen_cell_at(int col, int row) {
    return screen_cells[static_cast<std::size_t>(
                            screen_row_slot[static_cast<std::size_t>(row - 1)]) *
                            screen_columns +
                        static_cast<std::size_t>(col - 1)];
}
// Where the hardware cursor stands, screen coordinates.
int hardware_cursor_col();
int hardware_cursor_row();

}  // namespace platform
