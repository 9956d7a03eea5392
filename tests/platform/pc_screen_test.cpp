// The console rules of the PC text screen: where written bytes go, the window, scrolling.
#include <gtest/gtest.h>

#include <string>

#include "platform/pc/pc_screen.h"

using namespace platform;

namespace {

// The characters of a row between two columns, as they stand.
std::string row_chars(int row, int from = 1, int to = screen_columns) {
    // Both ends are included, and row and columns count from 1 on the whole screen, not within the
    // window.
    std::string s;
    for (int col = from; col <= to; ++col) s += static_cast<char>(screen_cell_at(col, row).ch);
    return s;
}

class PcScreen : public testing::Test {
  protected:
    // The screen, window, cursor and attribute are module state shared by the tests, so each
    // starts from a fresh 25-row screen.
    void SetUp() override { init_pc_screen(25); }
};

// Columns 11 to 20 hold ten characters, so the digits fill screen row 3 and "AB" wraps to row 4.
TEST_F(PcScreen, WrittenTextAdvancesAndWrapsAtTheWindowsRightEdge) {
    ASSERT_TRUE(screen_set_window(11, 3, 20, 6));
    screen_attr = 0x1E;
    screen_write("0123456789AB");
    EXPECT_EQ(row_chars(3, 11, 20), "0123456789");
    EXPECT_EQ(row_chars(4, 11, 13), "AB ");
    EXPECT_EQ(screen_cell_at(12, 4), (screen_cell{'B', 0x1E}));
    EXPECT_EQ(screen_cell_at(10, 3), (screen_cell{' ', 0x07}));  // left of the window
    EXPECT_EQ(screen_cell_at(21, 3), (screen_cell{' ', 0x07}));  // right of it
    EXPECT_EQ(cursor_x, 3);
    EXPECT_EQ(cursor_y, 2);
    // The text cursor counts within the window and the hardware cursor on the screen: column 11 +
    // 3 - 1 = 13, row 3 + 2 - 1 = 4.
    EXPECT_EQ(hardware_cursor_col(), 13);
    EXPECT_EQ(hardware_cursor_row(), 4);
}

TEST_F(PcScreen, ControlBytesMoveTheCursorOrSoundAndOthersShowTheirGlyph) {
    struct control_case {
        std::string written;
        int x, y;          // cursor afterwards
        std::string row1;  // columns 1-5 of the first row
        int bells;
    };
    const control_case cases[] = {
        {"abc\r", 1, 1, "abc  ", 0},
        {"abc\n", 4, 2, "abc  ", 0},    // down only, the column stays
        {"abc\b\b", 2, 1, "abc  ", 0},  // left without erasing
        {"\b\bab", 3, 1, "ab   ", 0},   // never past the left edge
        {"a\ab\a", 3, 1, "ab   ", 2},
        {std::string("\x01\x1b\x00\x7f", 4), 5, 1, std::string("\x01\x1b\x00\x7f ", 5), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.written));
        // Initialising again also clears the bell count, without which the two bells of one case
        // would show up in the next.
        init_pc_screen(25);
        screen_write(c.written);
        EXPECT_EQ(cursor_x, c.x);
        EXPECT_EQ(cursor_y, c.y);
        EXPECT_EQ(row_chars(1, 1, 5), c.row1);
        EXPECT_EQ(bells_sounded, c.bells);
    }
}

TEST_F(PcScreen, LineFeedAtTheBottomScrollsTheWindowOnly) {
    // Each row is marked with its own letter, 'A' for row 1 to 'Y' for row 25, so a moved row can
    // be recognised. Column 1 lies inside the window set below and column 50 outside it.
    for (int row = 1; row <= 25; ++row)
        screen_cell_at(1, row).ch = static_cast<std::uint8_t>('@' + row);
    for (int row = 1; row <= 25; ++row)
        screen_cell_at(50, row).ch = static_cast<std::uint8_t>('@' + row);
    ASSERT_TRUE(screen_set_window(1, 2, 40, 4));
    screen_attr = 0x30;
    // Row 3 of a window that starts at screen row 2 is screen row 4, its last, so the line feed
    // has no row left to move into.
    ASSERT_TRUE(screen_goto(1, 3));
    screen_write("\n");
    EXPECT_EQ(cursor_y, 3);
    // Rows 2 to 4 held B, C and D. The scroll drops B, moves C and D up and blanks row 4, while A
    // and E stand outside the window.
    EXPECT_EQ(row_chars(1, 1, 1) + row_chars(2, 1, 1) + row_chars(3, 1, 1) + row_chars(4, 1, 1) +
                  row_chars(5, 1, 1),
              "ACD E");
    EXPECT_EQ(screen_cell_at(40, 4), (screen_cell{' ', 0x30}));  // the new row, in the attribute
    EXPECT_EQ(screen_cell_at(50, 2).ch, 'B');                    // outside the window: unmoved
    EXPECT_EQ(screen_cell_at(50, 4).ch, 'D');
    // The last cell of the window wraps, and scrolls, at once.
    ASSERT_TRUE(screen_goto(40, 3));
    // Z lands on screen row 4, and the scroll that follows at once carries it to row 3.
    screen_write("Z");
    EXPECT_EQ(screen_cell_at(40, 4).ch, ' ');
    EXPECT_EQ(screen_cell_at(40, 3).ch, 'Z');
    EXPECT_EQ(cursor_x, 1);
    EXPECT_EQ(cursor_y, 3);
}

TEST_F(PcScreen, ScrolledWindowsKeepTheirLastLinesAndLeaveTheRestAlone) {
    struct window_case {
        int x1, y1, x2, y2;
    };
    // The whole screen, the caller's rows above the status rows, a band in the middle, and
    // a window narrower than the screen.
    constexpr window_case windows[] = {
        {1, 1, 80, 25}, {1, 1, 80, 23}, {1, 6, 80, 12}, {11, 2, 40, 4}};
    for (const window_case& w : windows) {
        SCOPED_TRACE(testing::Message() << w.x1 << "," << w.y1 << "-" << w.x2 << "," << w.y2);
        init_pc_screen(25);
        // Columns 10 and 41 flank the narrow window, so a scroll that spills past either side
        // disturbs a marker.
        for (int row = 1; row <= 25; ++row)
            for (int col : {1, 10, 41, 80})
                screen_cell_at(col, row).ch = static_cast<std::uint8_t>('A' + row);
        ASSERT_TRUE(screen_set_window(w.x1, w.y1, w.x2, w.y2));
        // 300 lines are far more than any of the windows can hold, so every starting marker inside
        // is scrolled away.
        for (int n = 0; n < 300; ++n) screen_write("line " + std::to_string(n) + "\r\n");
        screen_write("last");
        const int height = w.y2 - w.y1 + 1;
        for (int row = 1; row <= 25; ++row) {
            SCOPED_TRACE(row);
            if (row < w.y1 || row > w.y2) {
                for (int col : {1, 10, 41, 80}) EXPECT_EQ(screen_cell_at(col, row).ch, 'A' + row);
                continue;
            }
            const int from_bottom = w.y2 - row;
            const std::string expected =
                from_bottom == 0 ? "last" : "line " + std::to_string(300 - from_bottom);
            // Two columns beyond the text are read as well, to show that nothing older remains
            // after it.
            EXPECT_EQ(row_chars(row, w.x1, w.x1 + static_cast<int>(expected.size()) + 1),
                      expected + "  ");
            if (w.x1 > 1) {
                EXPECT_EQ(screen_cell_at(10, row).ch, 'A' + row);  // left of the window
            }
            if (w.x2 < 80) {
                EXPECT_EQ(screen_cell_at(41, row).ch, 'A' + row);  // right of it
            }
        }
        // The cursor is relative to the window, so its bottom row equals the height whatever the
        // window's top.
        EXPECT_EQ(cursor_y, height);
        EXPECT_EQ(cursor_x, 5);
    }
}

TEST_F(PcScreen, WindowsAndPositionsOutsideTheScreenAreIgnored) {
    ASSERT_TRUE(screen_set_window(5, 5, 30, 10));
    ASSERT_TRUE(screen_goto(3, 3));
    struct window_case {
        int x1, y1, x2, y2;
    };
    // The first two have their corners reversed, and the others go one past each edge of the
    // screen in turn. A refusal must leave both the window and the cursor as they were.
    constexpr window_case refused[] = {{30, 5, 5, 10}, {5, 10, 30, 5}, {0, 1, 80, 25},
                                       {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26}};
    for (const auto& w : refused) {
        EXPECT_FALSE(screen_set_window(w.x1, w.y1, w.x2, w.y2));
        EXPECT_EQ(window_x1, 5);
        EXPECT_EQ(window_y2, 10);
        EXPECT_EQ(cursor_x, 3);
    }
    // The window is 30 - 5 + 1 = 26 columns by 6 rows, so 27 and 7 are the first positions outside
    // it.
    for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {27, 1}, {1, 7}}) {
        EXPECT_FALSE(screen_goto(x, y));
        EXPECT_EQ(cursor_x, 3);
        EXPECT_EQ(cursor_y, 3);
    }
    EXPECT_TRUE(screen_goto(26, 6));  // the window's bottom right corner
    // A window that is accepted sends the cursor to its top left corner, unlike a refused one.
    EXPECT_TRUE(screen_set_window(1, 1, 80, 25));
    EXPECT_EQ(cursor_x, 1);
    EXPECT_EQ(cursor_y, 1);
}

TEST_F(PcScreen, ClearsFillWithBlanksInTheCurrentAttribute) {
    // One character short of the full screen, because filling the last cell would scroll at once
    // and leave a blank bottom row.
    screen_write(std::string(80 * 25 - 1, 'x'));
    ASSERT_TRUE(screen_set_window(3, 2, 6, 3));
    screen_attr = 0x4F;
    // Position 2,2 in this window is screen column 4, row 3, so the clear covers columns 4 to 6
    // and stops at the window's edge.
    ASSERT_TRUE(screen_goto(2, 2));
    screen_clear_eol();
    EXPECT_EQ(row_chars(3, 1, 8), "xxx   xx");
    EXPECT_EQ(screen_cell_at(4, 3).attr, 0x4F);
    EXPECT_EQ(screen_cell_at(3, 3).attr, 0x07);
    EXPECT_EQ(cursor_x, 2);  // the cursor stays
    screen_clear_window();
    EXPECT_EQ(row_chars(2, 1, 8), "xx    xx");
    EXPECT_EQ(row_chars(3, 1, 8), "xx    xx");
    EXPECT_EQ(row_chars(4, 1, 8), "xxxxxxxx");
    EXPECT_EQ(cursor_x, 1);
    EXPECT_EQ(cursor_y, 1);
}

TEST_F(PcScreen, PlacedHardwareCursorReturnsWithTheNextWrite) {
    screen_write("ab");
    // Row 26 is below the 25 text rows, and the hardware cursor may still be put there.
    screen_place_cursor(1, 26);
    EXPECT_EQ(hardware_cursor_row(), 26);
    EXPECT_EQ(cursor_x, 3);  // the text cursor is not moved
    // The write goes on from the text cursor at column 3, not from where the hardware cursor was
    // placed, and leaves both at column 4.
    screen_write("c");
    EXPECT_EQ(hardware_cursor_col(), 4);
    EXPECT_EQ(hardware_cursor_row(), 1);
}

}  // namespace
