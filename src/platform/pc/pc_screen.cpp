/*
 * Applies written bytes, clears and window changes to the cell grid in memory and notes what the
 * renderer has to redraw. The text cursor counts from the window's corner, which is added to reach
 * a screen cell. Changed rows are flagged in row_changed, and screen_changed tells that something
 * is waiting. init_pc_screen has to run first: until it numbers screen_row_slot, all rows share
 * the same cells.
 */
#include "platform/pc/pc_screen.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

constexpr std::uint8_t bs = 8, lf = 10, cr = 13, bel = 7;

void mark_row(int row) {
    row_changed[static_cast<std::size_t>(row - 1)] = true;
    screen_changed = true;
}

void mark_cursor() {
    cursor_placed = false;
    screen_changed = true;
}

// Both columns are inclusive screen coordinates. One fill is enough because a row's cells lie side
// by side whichever slot holds them.
void blank_span(int row, int from_col, int to_col) {
    screen_cell blank{' ', screen_attr};
    auto* first = &screen_cell_at(from_col, row);
    std::fill(first, first + (to_col - from_col + 1), blank);
    mark_row(row);
}

// The window's rows move up by one; its bottom row becomes blank.
void scroll_window_up() {
    const int width = window_x2 - window_x1 + 1;
    if (width == screen_columns) {
        auto first = screen_row_slot.begin() + (window_y1 - 1);
        // For rows 1 to 25 the slot of row 1 passes to row 25 and the others move up one. The
        // recycled cells keep the old top line until blank_span clears them.
        std::rotate(first, first + 1, screen_row_slot.begin() + window_y2);
    } else {
        // Cells beside a narrower window must stay put, so only its columns are copied, top row
        // first so that each row is read before it is overwritten.
        for (int row = window_y1; row < window_y2; ++row)
            std::copy_n(&screen_cell_at(window_x1, row + 1), width,
                        &screen_cell_at(window_x1, row));
    }
    std::fill(row_changed.begin() + (window_y1 - 1), row_changed.begin() + window_y2, true);
    blank_span(window_y2, window_x1, window_x2);
}

// The bytes the console acts on are CR, LF, BS and BEL; every other byte is shown as its
// glyph.
constexpr std::array<bool, 256> shown_as_glyph = [] {
    std::array<bool, 256> t{};
    t.fill(true);
    for (std::uint8_t b : {cr, lf, bs, bel}) t[b] = false;
    return t;
}();

void line_feed() {
    if (cursor_y < window_y2 - window_y1 + 1)
        ++cursor_y;
    else
        scroll_window_up();
}

}  // namespace

void init_pc_screen(int rows) {
    screen_rows = std::clamp(rows, min_screen_rows, max_screen_rows);
    screen_cells.fill(screen_cell{});
    for (std::size_t row = 0; row < screen_row_slot.size(); ++row)
        screen_row_slot[row] = static_cast<std::uint8_t>(row);
    window_x1 = window_y1 = 1;
    window_x2 = screen_columns;
    window_y2 = screen_rows;
    cursor_x = cursor_y = 1;
    screen_attr = 0x07;
    video_mode = video_mode_colour;
    cursor_placed = false;
    placed_x = placed_y = 1;
    row_changed.fill(true);
    screen_changed = true;
    bells_sounded = 0;
}

bool screen_set_window(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || y1 < 1 || x2 > screen_columns || y2 > screen_rows || x1 > x2 || y1 > y2)
        return false;
    window_x1 = x1;
    window_y1 = y1;
    window_x2 = x2;
    window_y2 = y2;
    // The old position might lie outside the new window, and screen_write_until relies on a cursor
    // within it.
    cursor_x = cursor_y = 1;
    mark_cursor();
    return true;
}

bool screen_goto(int x, int y) {
    if (x < 1 || y < 1 || x > window_x2 - window_x1 + 1 || y > window_y2 - window_y1 + 1)
        return false;
    cursor_x = x;
    cursor_y = y;
    mark_cursor();
    return true;
}

std::size_t screen_write_until(std::string_view bytes, int stop) {
    const int width = window_x2 - window_x1 + 1;
    const auto* const start = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* b = start;
    const auto* const end = b + bytes.size();
    const std::uint8_t attr = screen_attr;
    while (b < end && *b != stop) {
        switch (*b) {
            case cr: cursor_x = 1; break;
            case lf: line_feed(); break;
            case bs:
                if (cursor_x > 1) --cursor_x;
                break;
            case bel: ++bells_sounded; break;
            default: {
                // Characters up to the window's right edge in one row.
                const int row = window_y1 + cursor_y - 1;
                screen_cell* const first_cell = &screen_cell_at(window_x1 + cursor_x - 1, row);
                // With width 80 and the cursor at column 78, room is at most 3. It is at least 1
                // here, so each pass consumes a byte or more.
                const std::ptrdiff_t room = std::min<std::ptrdiff_t>(end - b, width - cursor_x + 1);
                std::ptrdiff_t n = 0;
                for (; n < room && shown_as_glyph[b[n]] && b[n] != stop; ++n)
                    first_cell[n] = {b[n], attr};
                b += n;
                cursor_x += static_cast<int>(n);
                mark_row(row);
                // The wrap comes as soon as the last column is filled: 80 characters from column 1
                // of an 80-column window, then CR LF, skip a row.
                if (cursor_x > width) {
                    cursor_x = 1;
                    line_feed();
                }
                // b already stands past the run; the step below is for the control bytes.
                continue;
            }
        }
        ++b;
    }
    mark_cursor();
    return static_cast<std::size_t>(b - start);
}

void screen_write(std::string_view bytes) { screen_write_until(bytes, no_stop); }

void screen_clear_window() {
    for (int row = window_y1; row <= window_y2; ++row) blank_span(row, window_x1, window_x2);
    cursor_x = cursor_y = 1;
    mark_cursor();
}

void screen_clear_eol() {
    // The text cursor does not move, and a hardware cursor placed apart stays where it is.
    blank_span(window_y1 + cursor_y - 1, window_x1 + cursor_x - 1, window_x2);
}

void screen_place_cursor(int col, int row) {
    placed_x = col;
    placed_y = row;
    cursor_placed = true;
    screen_changed = true;
}

int hardware_cursor_col() { return cursor_placed ? placed_x : window_x1 + cursor_x - 1; }
int hardware_cursor_row() { return cursor_placed ? placed_y : window_y1 + cursor_y - 1; }

}  // namespace platform
