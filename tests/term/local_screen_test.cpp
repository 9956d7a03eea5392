// The local screen's start and its window, cursor and colour operations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "fixtures/module_state.h"
#include "fixtures/pty_pair.h"
#include "platform/console/console.h"
#include "platform/os/clock.h"
#include "platform/pc/pc_screen.h"
#include "support/standard_output.h"
#include "term/local_screen.h"

using namespace term;

namespace {

// An empty optional removes the variable and an empty string sets it to nothing, two states the
// rows test has to tell apart.
void set_env(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

// There is no SetUp: a test calls reset_modules itself once its environment is in place, because
// the start under test happens inside that call.
class LocalScreen : public testing::Test {
  protected:
    // The variables go back before the reset, since the reset reads them. In the other order the
    // modules would start once more with the last case's PCB, OVCRT and console.
    void TearDown() override {
        set_env("PCB", std::nullopt);
        set_env("OVCRT", std::nullopt);
        set_env("LOCALCON", "none");
        fixtures::reset_modules();
        platform::use_real_clock();
    }
};

// With direct video the text area is the terminal's height, held to 25 to 50, less two: 43 rows
// give 41, 60 count as 50 and give 48. Through the BIOS it stays at 23 even on a 50-row terminal.
TEST_F(LocalScreen, TerminalHeightGivesTheRowsUnlessWrittenThroughTheBios) {
    struct rows_case {
        std::optional<std::string> pcb, ovcrt;
        int terminal_rows;  // 0: no console
        bool direct;
        int text_rows;
    };
    // The PCB cases show that "/BIO" counts anywhere in the value, with more text before or after
    // it, but in capitals only.
    const rows_case cases[] = {
        {std::nullopt, std::nullopt, 0, true, 23},
        {std::nullopt, std::nullopt, 25, true, 23},
        {std::nullopt, std::nullopt, 50, true, 48},
        {std::nullopt, std::nullopt, 43, true, 41},
        {std::nullopt, std::nullopt, 20, true, 23},  // clamped to 25..50 rows
        {std::nullopt, std::nullopt, 60, true, 48},
        {"/BIO", std::nullopt, 50, false, 23},
        {"C:\\PCB /BIOS", std::nullopt, 50, false, 23},
        {"/bio", std::nullopt, 50, true, 48},  // only as written
        {std::nullopt, "1", 50, false, 23},
        {std::nullopt, "", 50, true, 48},  // set but empty counts as unset
        {"DV/BIOS2", "", 50, false, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.pcb.value_or("-")) + " " +
                     testing::PrintToString(c.ovcrt.value_or("-")) + " " +
                     std::to_string(c.terminal_rows));
        set_env("PCB", c.pcb);
        set_env("OVCRT", c.ovcrt);
        // Declared inside the loop so that each case has a terminal of its own height. The console
        // is released at the end of the pass, before this pty is destroyed.
        std::optional<fixtures::pty_pair> pty;
        if (c.terminal_rows) pty.emplace(c.terminal_rows, 80);
        set_env("LOCALCON", pty ? pty->slave_path() : "none");
        fixtures::reset_modules();
        EXPECT_EQ(direct_video, c.direct);
        EXPECT_EQ(text_rows, c.text_rows);
        EXPECT_EQ(platform::screen_rows, c.text_rows + 2);
        EXPECT_EQ(platform::window_y2, c.text_rows + 2);  // the full window
        platform::console_release();
    }
}

TEST_F(LocalScreen, StartIsAFreshScreenWithItsAnsiColoursFromTheAttribute) {
    fixtures::reset_modules();
    // The second text stops inside a sequence on purpose. Together with the moved cursor, the
    // smaller window and the saved attribute it leaves every state checked below different from
    // its starting value.
    ansi_flush("\x1b[1;33;44mtext\x1b[1;2");
    move_cursor(5, 5);
    window_rows(10);
    save_attr();
    fixtures::reset_modules();
    EXPECT_EQ(text_attr(), 0x07);
    EXPECT_FALSE(in_sequence);
    EXPECT_FALSE(cursor_moved);
    EXPECT_EQ(saved_attr, 0);
    EXPECT_EQ(platform::window_y2, 25);
    EXPECT_EQ(platform::screen_cell_at(1, 1).ch, ' ');
    ansi_flush("\x1b[m");  // the colours the start took from attribute 07h
    EXPECT_EQ(text_attr(), 0x07);
}

TEST_F(LocalScreen, CursorOperationsWorkWithinTheWindow) {
    fixtures::reset_modules();
    window_rows(23);
    EXPECT_EQ(platform::window_y2, 23);
    // This window is 20 columns by 5 rows, and positions count from its corner: (20, 5) is its
    // last cell, while move_cursor(3, 4) lands on screen column 11 + 3 - 1 = 13 and row 5 + 4 - 1
    // = 8.
    set_window(11, 5, 30, 9);
    EXPECT_EQ(where_x(), 1);
    goto_xy(-3, 0);  // below 1 becomes 1
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 1);
    goto_xy(20, 5);
    EXPECT_EQ(where_x(), 20);
    goto_xy(21, 5);  // outside: ignored
    EXPECT_EQ(where_x(), 20);
    EXPECT_FALSE(cursor_moved);
    move_cursor(3, 4);
    EXPECT_TRUE(cursor_moved);
    EXPECT_EQ(platform::hardware_cursor_col(), 13);
    EXPECT_EQ(platform::hardware_cursor_row(), 8);
    // Hiding parks the hardware cursor on row 26, below the 25-row screen, and leaves the logical
    // position alone, so where_y still gives 4.
    hide_cursor();
    EXPECT_EQ(platform::hardware_cursor_row(), 26);
    EXPECT_EQ(where_y(), 4);
    // Takes screen coordinates, not window ones: column 70 is accepted though the window is 20
    // wide.
    bios_cursor(70, 24);
    EXPECT_EQ(platform::hardware_cursor_col(), 70);
    full_window();
    EXPECT_EQ(platform::window_x1, 1);
    EXPECT_EQ(platform::window_y2, 25);
    set_window(5, 5, 4, 6);  // reversed: ignored
    EXPECT_EQ(platform::window_x1, 1);
}

TEST_F(LocalScreen, ColourOperationsAndTheSavedAttribute) {
    fixtures::reset_modules();
    color_normal();
    EXPECT_EQ(text_attr(), 0x0F);
    save_attr();
    color_reverse();
    EXPECT_EQ(text_attr(), 0x70);
    // Erased cells take the current attribute, so the rest of row 1 turns reverse out to column
    // 80.
    clear_eol();
    EXPECT_EQ(platform::screen_cell_at(80, 1).attr, 0x70);
    color_reverse_blink();
    EXPECT_EQ(text_attr(), 0xF0);
    // Restoring does not use up the saved value; it can be restored again.
    restore_attr();
    EXPECT_EQ(text_attr(), 0x0F);
    EXPECT_EQ(saved_attr, 0x0F);
    clear_screen();
    EXPECT_EQ(platform::screen_cell_at(40, 25).attr, 0x0F);
}

TEST_F(LocalScreen, StandardOutputIsInterpretedOntoTheScreen) {
    fixtures::reset_modules();
    // The line form moves on to column 1 of the next row, which puts "next" on row 2. Bold and
    // green (1;32) make attribute 0Ah: green 2 plus the bright bit 8.
    support::standard_output_line("\x1b[1;32mready");
    support::standard_output("next");
    EXPECT_EQ(platform::screen_cell_at(1, 1).ch, 'r');
    EXPECT_EQ(platform::screen_cell_at(1, 1).attr, 0x0A);
    EXPECT_EQ(platform::screen_cell_at(1, 2).ch, 'n');
    EXPECT_EQ(where_x(), 5);
}

}  // namespace
