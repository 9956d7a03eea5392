#include "platform/console/terminal_view.h"

#include <algorithm>

#include "platform/line/cp437.h"

namespace platform {

namespace {

// PC colour bits (blue 1, green 2, red 4) to the ANSI colour number.
constexpr std::array<int, 8> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7};

// Which screen row each terminal row shows. A terminal that holds the whole screen shows
// it as it is; a smaller one shows `text` rows of the text area, those that hold the
// cursor, then the note, then the status rows.
struct view_layout {
    int rows = 0, cols = 0;  // terminal rows and columns drawn
    int text = 0;            // terminal rows 1..text show screen rows offset+1..offset+text
    int offset = 0;
    int note_row = 0;      // the size note's row, 0 for none
    int status_row = 0;    // terminal row of the first status row shown, 0 for none
    int status_count = 0;  // status rows shown from there
};

int status_screen_row() { return screen_rows - 1; }

view_layout layout_of(const terminal_view& v) {
    const int term_rows = v.rows > 0 ? v.rows : screen_rows;
    const int term_cols = v.cols > 0 ? v.cols : screen_columns;
    view_layout l;
    l.cols = std::min(term_cols, screen_columns);
    if (term_rows >= screen_rows && term_cols >= screen_columns) {
        l.rows = l.text = screen_rows;
        return l;
    }
    l.status_count = std::min(2, term_rows);
    const int text_area = screen_rows - 2;
    l.text = std::clamp(term_rows - 3, 0, text_area);
    // The rows around the cursor: the bottom of the text area while a prompt stands there,
    // its top after a clear screen. A cursor outside the text area moves nothing.
    const int cursor = hardware_cursor_row();
    l.offset = std::clamp(cursor >= 1 && cursor <= text_area ? cursor - l.text : v.offset, 0,
                          text_area - l.text);
    if (term_rows >= 3) l.note_row = l.text + 1;
    l.status_row = l.text + (l.note_row ? 1 : 0) + 1;
    l.rows = l.status_row + l.status_count - 1;
    return l;
}

// The screen row a terminal row shows: 0 for the note, -1 for none.
int source_row(const view_layout& l, int row) {
    if (row <= l.text) return row + l.offset;
    if (row == l.note_row) return 0;
    if (l.status_row && row >= l.status_row && row < l.status_row + l.status_count)
        return status_screen_row() + (row - l.status_row);
    return -1;
}

// The terminal row that shows a screen row, 0 for none.
int terminal_row(const view_layout& l, int screen_row) {
    if (screen_row > l.offset && screen_row <= l.offset + l.text) return screen_row - l.offset;
    const int first = status_screen_row();
    if (l.status_row && screen_row >= first && screen_row < first + l.status_count)
        return l.status_row + (screen_row - first);
    return 0;
}

void append_number(std::string& out, int n) {
    if (n >= 10) append_number(out, n / 10);
    out += static_cast<char>('0' + n % 10);
}

void append_position(std::string& out, int col, int row) {
    out += "\x1b[";
    append_number(out, row);
    out += ';';
    append_number(out, col);
    out += 'H';
}

// Bright foregrounds as 90-97 so that no terminal shows them as bold instead.
void append_colours(std::string& out, std::uint8_t attr) {
    int fg = ansi_of_pc[attr & 7];
    int bg = ansi_of_pc[(attr >> 4) & 7];
    out += "\x1b[0;";
    append_number(out, (attr & 0x08 ? 90 : 30) + fg);
    out += ';';
    append_number(out, 40 + bg);
    if (attr & 0x80) out += ";5";
    out += 'm';
}

std::string note_text(const terminal_view& v) {
    std::string s = "The console needs 80x";
    append_number(s, screen_rows);
    s += "; this terminal is ";
    append_number(s, v.cols);
    s += 'x';
    append_number(s, v.rows);
    return s;
}

// What a terminal cell should show: the screen's cell, the note's, the watch note over
// the right end of the last row.
screen_cell wanted_cell(const terminal_view& v, const view_layout& l, const std::string& note,
                        int row, int col) {
    screen_cell c{};
    const int source = source_row(l, row);
    if (source > 0) {
        c = screen_cell_at(col, source);
    } else if (source == 0) {
        const auto i = static_cast<std::size_t>(col - 1);
        c = {i < note.size() ? static_cast<std::uint8_t>(note[i]) : std::uint8_t{' '},
             size_note_attr};
    }
    const int watch_from = l.cols - static_cast<int>(v.watch_note.size()) + 1;
    if (row == l.rows && !v.watch_note.empty() && col >= std::max(watch_from, 1))
        c = {static_cast<std::uint8_t>(v.watch_note[static_cast<std::size_t>(col - watch_from)]),
             watch_note_attr};
    return c;
}

bool in_use(screen_cell c) { return (c.ch != ' ' && c.ch != 0) || (c.attr & 0x70) != 0; }

}  // namespace

void reset_view(terminal_view& view, int rows, int cols) {
    view.rows = rows;
    view.cols = cols;
    view.unknown = true;
    view.behind = false;
    view.attr = -1;
    view.col = view.row = 0;
    view.cursor_visible = true;
    view.offset = 0;
}

std::string view_frame(terminal_view& v) {
    std::string out;
    if (!screen_changed && !v.unknown && !v.behind) return out;
    const view_layout l = layout_of(v);
    const std::string note = l.note_row ? note_text(v) : std::string();
    const bool all = v.unknown;
    // Rows that show other screen rows than before are compared whole.
    const bool every_row = all || v.behind || l.offset != v.offset;
    v.offset = l.offset;
    if (all) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        v.attr = -1;
        v.col = v.row = 0;
    }
    for (int row = 1; row <= l.rows; ++row) {
        const int source = source_row(l, row);
        if (!every_row && (source <= 0 || !row_changed[static_cast<std::size_t>(source - 1)]))
            continue;
        for (int col = 1; col <= l.cols; ++col) {
            const screen_cell cell = wanted_cell(v, l, note, row, col);
            screen_cell& shown =
                v.shown[static_cast<std::size_t>((row - 1) * screen_columns + col - 1)];
            if (!all && cell == shown) continue;
            if (v.row != row || v.col != col) {
                if (v.row == row && v.col > 0 && col > v.col) {
                    out += "\x1b[";
                    append_number(out, col - v.col);
                    out += 'C';
                } else {
                    append_position(out, col, row);
                }
            }
            if (cell.attr != v.attr) {
                append_colours(out, cell.attr);
                v.attr = cell.attr;
            }
            out += cp437_utf8[cell.ch].text();
            shown = cell;
            v.row = row;
            // Past the last column the terminal waits to wrap: its column is not known.
            v.col = col < l.cols ? col + 1 : 0;
        }
    }
    if (bells_sounded > 0) out += '\a';
    const int cursor_col = hardware_cursor_col();
    const int cursor_row = terminal_row(l, hardware_cursor_row());
    const bool visible = cursor_row >= 1 && cursor_col >= 1 && cursor_col <= l.cols;
    if (visible && (v.row != cursor_row || v.col != cursor_col)) {
        append_position(out, cursor_col, cursor_row);
        v.col = cursor_col;
        v.row = cursor_row;
    }
    if (visible != v.cursor_visible || all) out += visible ? "\x1b[?25h" : "\x1b[?25l";
    v.cursor_visible = visible;
    v.unknown = v.behind = false;
    return out;
}

void frames_done() {
    row_changed.fill(false);
    screen_changed = false;
    bells_sounded = 0;
}

std::string view_leave(const terminal_view& v) {
    const view_layout l = layout_of(v);
    int last = v.cursor_visible ? v.row : 0;
    for (int row = l.rows; row > last; --row) {
        const auto* first = &v.shown[static_cast<std::size_t>((row - 1) * screen_columns)];
        if (std::any_of(first, first + l.cols, in_use)) {
            last = row;
            break;
        }
    }
    std::string out = "\x1b[0m\x1b[?25h";
    const int term_rows = v.rows > 0 ? v.rows : l.rows;
    if (last < term_rows) {
        append_position(out, 1, last + 1);
    } else {
        // The last row is in use: a line end scrolls everything up to make a fresh one.
        append_position(out, 1, term_rows);
        out += "\r\n";
    }
    return out;
}

}  // namespace platform
