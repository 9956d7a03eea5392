// The console renderer: what a frame sends for the screen's changes, checked byte by byte
// for small cases and through an independent terminal emulator for whole screens; and the
// terminal's opening, attaching, batching and giving back.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <random>
#include <string>

#include "fixtures/pty_pair.h"
#include "fixtures/terminal_screen.h"
#include "platform/console/console.h"
#include "platform/line/cp437.h"
#include "platform/os/clock.h"
#include "platform/os/waits.h"
#include "platform/pc/pc_screen.h"

using namespace platform;

namespace {

// The console named by LOCALCON for one test.
class Console : public testing::Test {
  protected:
    void open(const std::string& localcon) {
        ::setenv("LOCALCON", localcon.c_str(), 1);
        console_open();
        init_pc_screen(25);
    }
    void SetUp() override { open("none"); }
    void TearDown() override {
        console_release();
        ::setenv("LOCALCON", "none", 1);
        use_real_clock();
    }
};

TEST_F(Console, FrameSendsOnlyTheChangedCellsThenTheCursor) {
    console_frame();  // the first frame draws everything
    screen_goto(5, 3);
    screen_attr = 0x1E;
    screen_write("AB");
    screen_goto(10, 3);
    screen_attr = 0x8C;
    screen_write("C");
    EXPECT_EQ(console_frame(), "\x1b[3;5H\x1b[0;93;44mAB\x1b[3C\x1b[0;91;40;5mC");
    EXPECT_EQ(console_frame(), "");  // nothing changed: nothing sent
    screen_goto(1, 25);
    EXPECT_EQ(console_frame(), "\x1b[25;1H");
    screen_place_cursor(1, 26);  // below the screen: hidden
    EXPECT_EQ(console_frame(), "\x1b[?25l");
    screen_attr = 0x07;
    screen_write("\a\ax\a");
    EXPECT_EQ(console_frame(), "\x1b[0;37;40mx\a\x1b[?25h");
    // A cell written again with what it already shows is not sent.
    screen_goto(1, 25);
    screen_write("x");
    EXPECT_EQ(console_frame(), "");
}

TEST_F(Console, GlyphsAreTheCodePage437Characters) {
    struct glyph_case {
        std::uint8_t byte;
        std::string_view utf8;
    };
    constexpr glyph_case cases[] = {
        {0x00, " "},      {0x01, "\u263A"}, {0x18, "\u2191"}, {0x19, "\u2193"}, {0x1B, "\u2190"},
        {0x41, "A"},      {0x7F, "\u2302"}, {0x80, "\u00C7"}, {0xB0, "\u2591"}, {0xC9, "\u2554"},
        {0xDB, "\u2588"}, {0xE1, "\u00DF"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        init_pc_screen(25);
        console_frame();
        screen_cell_at(1, 1).ch = c.byte;
        row_changed[0] = true;
        screen_changed = true;
        // Written where the terminal's cursor stands, in the colours it has; then the
        // cursor goes back.
        EXPECT_EQ(console_frame(), std::string(c.utf8) + "\x1b[1;1H");
    }
    // Every byte but 0 has a glyph of its own.
    for (std::size_t a = 1; a < 256; ++a)
        for (std::size_t b = a + 1; b < 256; ++b)
            ASSERT_NE(cp437_unicode[a], cp437_unicode[b]) << a << " " << b;
}

// PC colour bits to the ANSI palette: 0-7, and 8-15 for a bright foreground.
int palette_of(int pc) {
    constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi[pc & 7] + (pc & 8);
}

void expect_terminal_shows_screen(const fixtures::terminal_screen& term) {
    for (int row = 1; row <= screen_rows; ++row) {
        for (int col = 1; col <= screen_columns; ++col) {
            const screen_cell c = screen_cell_at(col, row);
            const fixtures::console_cell t = term.cell(row, col);
            ASSERT_EQ(t.text, cp437_utf8[c.ch].text()) << row << "," << col;
            ASSERT_EQ(t.foreground, palette_of(c.attr & 0x0F)) << row << "," << col;
            ASSERT_EQ(t.background, palette_of((c.attr >> 4) & 7)) << row << "," << col;
            ASSERT_EQ(t.blink, (c.attr & 0x80) != 0) << row << "," << col;
        }
    }
    EXPECT_EQ(term.cursor_row(), hardware_cursor_row());
    EXPECT_EQ(term.cursor_col(), hardware_cursor_col());
}

TEST_F(Console, TerminalEmulatorShowsTheScreenAfterEveryFrame) {
    for (int rows : {25, 50}) {
        SCOPED_TRACE(rows);
        init_pc_screen(rows);
        console_open();  // a fresh model of the terminal
        fixtures::terminal_screen term(rows, 80);
        std::mt19937 random(static_cast<unsigned>(rows));
        for (int round = 0; round < 20; ++round) {
            // A few scattered cells, a run of text in one colour, and now and then a scroll.
            for (int i = 0; i < 30; ++i) {
                screen_cell& c =
                    screen_cell_at(1 + static_cast<int>(random() % 80),
                                   1 + static_cast<int>(random() % static_cast<unsigned>(rows)));
                c = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
            }
            row_changed.fill(true);
            screen_goto(1 + static_cast<int>(random() % 80),
                        1 + static_cast<int>(random() % static_cast<unsigned>(rows)));
            screen_attr = static_cast<std::uint8_t>(random());
            screen_write(std::string(static_cast<std::size_t>(random() % 200),
                                     static_cast<char>(0x20 + random() % 0xD0)));
            if (round % 5 == 4) screen_write(std::string(3, '\n'));
            term.feed(console_frame());
            expect_terminal_shows_screen(term);
        }
    }
}

// Every screen row different, the status rows marked as such, the cursor on the prompt.
void fill_screen() {
    for (int row = 1; row <= screen_rows; ++row) {
        screen_goto(1, row);
        screen_attr = row >= screen_rows - 1 ? 0x70 : 0x07;
        std::string text = (row >= screen_rows - 1 ? "status " : "text ") + std::to_string(row);
        text.resize(screen_columns, row >= screen_rows - 1 ? ' ' : '.');
        text.back() = '|';  // a wrap at the last column scrolls nothing on the screen
        screen_write(text.substr(0, screen_columns - 1));
        screen_cell_at(screen_columns, row) = {'|', screen_attr};
    }
    screen_goto(7, 3);
}

TEST_F(Console, TerminalOfAnySizeShowsTheStatusRowsOnItsLastRows) {
    struct size_case {
        int rows, cols;
        int text_rows;       // the text area's rows shown
        bool note;           // "needs 80x25" on the row above the status rows
        bool cursor;         // the prompt's row is among them
        int cursor_row = 3;  // the screen's
        int first = 1;       // the first text row shown: the rows that hold the cursor
    };
    const size_case cases[] = {
        {25, 80, 23, false, true},       {30, 100, 23, false, true},
        {24, 80, 21, true, true},        {20, 60, 17, true, true},
        {30, 70, 23, true, true},        {3, 40, 0, true, false},
        {2, 80, 0, false, false},        {24, 80, 21, true, true, 23, 3},
        {20, 60, 17, true, true, 23, 7}, {20, 60, 17, true, true, 17, 1},
        {20, 60, 17, true, true, 18, 2},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + ", cursor on row " +
                     std::to_string(c.cursor_row));
        init_pc_screen(25);
        fill_screen();
        screen_goto(7, c.cursor_row);
        reset_view(console_view, c.rows, c.cols);
        fixtures::terminal_screen term(c.rows, c.cols);
        term.feed(console_frame());
        const int shown_cols = std::min(c.cols, screen_columns);
        for (int row = 1; row <= c.text_rows; ++row)
            EXPECT_EQ(term.text_at(row, 1, 8),
                      ("text " + std::to_string(row + c.first - 1) + "...").substr(0, 8));
        int next = c.text_rows + 1, last_status_row = 0;
        if (c.note) {
            std::string note = "The console needs 80x25; this terminal is " +
                               std::to_string(c.cols) + "x" + std::to_string(c.rows);
            EXPECT_EQ(term.row_text(next), note.substr(0, static_cast<std::size_t>(c.cols)));
            EXPECT_EQ(term.cell(next, 1).background, 1);  // red
            ++next;
        }
        for (int status : {24, 25}) {
            if (next > c.rows) break;
            EXPECT_EQ(term.text_at(next, 1, 9), "status " + std::to_string(status));
            EXPECT_EQ(term.cell(next, 1).background, 7);
            // Cut at the terminal's right edge, not wrapped onto the next row.
            EXPECT_EQ(term.text_at(next, shown_cols, 1), shown_cols == 80 ? "|" : " ");
            last_status_row = next++;
        }
        for (int row = next; row <= c.rows; ++row) EXPECT_EQ(term.row_text(row), "") << row;
        EXPECT_EQ(term.cursor_visible(), c.cursor);
        if (c.cursor) {
            EXPECT_EQ(term.cursor_row(), c.cursor_row - c.first + 1);
        }
        // A change on a status row reaches the row that shows it.
        screen_goto(10, 25);
        screen_write("X");
        screen_goto(7, c.cursor_row);
        term.feed(console_frame());
        EXPECT_EQ(term.text_at(last_status_row, 10, 1), "X");
        // The cursor at the top again, as after a clear screen: so is what is shown.
        screen_goto(1, 1);
        term.feed(console_frame());
        if (c.text_rows > 0) {
            EXPECT_EQ(term.text_at(1, 1, 8), "text 1..");
        }
    }
}

TEST_F(Console, ResizedTerminalIsDrawnWholeForItsNewSize) {
    fixtures::pty_pair pty(25, 80);
    open(pty.slave_path());
    fill_screen();
    console_attach();
    fixtures::terminal_screen before(25, 80);
    before.feed(pty.read_master(1000));
    const std::string whole = before.screen_text();
    for (auto [rows, cols] : {std::pair{20, 60}, std::pair{25, 80}}) {
        SCOPED_TRACE(rows);
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ASSERT_EQ(::ioctl(pty.master(), TIOCSWINSZ, &ws), 0);
        ::raise(SIGWINCH);  // as the kernel sends it to the terminal's foreground
        console_flush();
        fixtures::terminal_screen term(rows, cols);
        term.feed(pty.read_master(1000));
        EXPECT_EQ(term.text_at(rows, 1, 9), "status 25");
        if (rows == 25) {
            EXPECT_EQ(term.screen_text(), whole);
        }
    }
}

TEST_F(Console, LeavingPutsTheCursorOnAFreshLineBelowWhatIsShown) {
    struct leave_case {
        int rows;           // of the terminal
        bool status_rows;   // drawn, or cleared as at the end of a local visit
        std::string after;  // where the cursor goes
    };
    const leave_case cases[] = {
        {25, true, "\x1b[25;1H\r\n"},  // the last row is in use: everything scrolls up
        {30, true, "\x1b[26;1H"},      // below the screen
        {25, false, "\x1b[24;1H"},     // below the text, the empty status rows reused
    };
    for (const leave_case& c : cases) {
        SCOPED_TRACE(c.rows);
        init_pc_screen(25);
        fill_screen();
        if (!c.status_rows) {
            screen_set_window(1, 24, 80, 25);
            screen_attr = 0x07;
            screen_clear_window();
            screen_set_window(1, 1, 80, 25);
            screen_goto(1, 23);
        }
        reset_view(console_view, c.rows, 80);
        console_frame();
        EXPECT_EQ(view_leave(console_view), "\x1b[0m\x1b[?25h" + c.after);
    }
}

TEST_F(Console, WatchNoteStandsAtTheRightEndOfTheLastRow) {
    fill_screen();
    for (int cols : {80, 60}) {
        SCOPED_TRACE(cols);
        terminal_view view;
        reset_view(view, 25, cols);
        view.watch_note = " Watching only";
        fixtures::terminal_screen term(25, cols);
        term.feed(view_frame(view));
        EXPECT_EQ(term.text_at(25, cols - 13, 14), " Watching only");
        EXPECT_EQ(term.text_at(25, 1, 9), "status 25");
        // Taken away again: the row shows the screen once more.
        view.watch_note = {};
        view.behind = true;
        term.feed(view_frame(view));
        EXPECT_EQ(term.text_at(25, cols - 13, 14), std::string(13, ' ') + (cols == 80 ? "|" : " "));
    }
}

TEST_F(Console, TerminalThatStopsReadingIsDroppedWithoutHoldingUpTheScreen) {
    fixtures::pty_pair pty;  // nobody reads it
    open(pty.slave_path());
    static int dropped = 0;
    dropped = 0;
    console_dropped_hook = [] { ++dropped; };
    console_attach();
    // Screens of a colour per cell, far more than the terminal holds unread, as fast as
    // they come: every flush returns, and the console goes once it has taken nothing for
    // the stall limit.
    std::mt19937 random(5);
    int screens = 0;
    while (console_attached() && screens < 20000) {
        for (int i = 0; i < 80 * 25; ++i) {
            screen_attr = static_cast<std::uint8_t>(random());
            screen_write(std::string(1, static_cast<char>('A' + i % 26)));
        }
        console_flush();
        ++screens;
        ::usleep(1000);
    }
    console_dropped_hook = nullptr;
    EXPECT_FALSE(console_attached());
    EXPECT_EQ(dropped, 1);
    EXPECT_GT(screens, 100);  // the screens went on while the terminal was behind
    EXPECT_EQ(console_state, console_mode::none);
    EXPECT_FALSE(pty.mode().raw());  // given back as it was
    console_end();                   // nothing left to do
    EXPECT_EQ(dropped, 1);
}

TEST_F(Console, LongDisplaySendsEachChangedCellOncePerFrame) {
    console_frame();
    std::string line;
    for (int i = 0; i < 79; ++i) line += static_cast<char>('!' + i % 90);
    line += "\r\n";
    for (std::size_t written = 0; written < (1u << 20); written += line.size()) screen_write(line);
    std::string frame = console_frame();
    // At most every cell once, each with its position and colour: far below the 1 MiB.
    EXPECT_LT(frame.size(), static_cast<std::size_t>(80 * 25 * 4));
    fixtures::terminal_screen term(25, 80);
    term.feed("\x1b[0;37;40m\x1b[2J");  // what the first frame left
    term.feed(frame);
    expect_terminal_shows_screen(term);
}

TEST_F(Console, NothingIsShownUntilAttachedAndTheModeComesBack) {
    fixtures::pty_pair pty;
    fixtures::tty_mode before = pty.mode();
    open(pty.slave_path());
    ASSERT_EQ(console_state, console_mode::pending);
    screen_write("hello");
    console_flush();
    EXPECT_EQ(pty.read_master(50), "");
    EXPECT_FALSE(pty.mode().raw());

    console_attach();
    EXPECT_TRUE(pty.mode().raw());
    fixtures::terminal_screen term(25, 80);
    term.feed(pty.read_master(1000));
    EXPECT_EQ(term.row_text(1), "hello");

    console_end();
    EXPECT_EQ(console_state, console_mode::none);
    EXPECT_EQ(pty.mode(), before);
}

TEST_F(Console, PendingConsoleShowsTheLastScreenAtTheEnd) {
    fixtures::pty_pair pty;
    fixtures::tty_mode before = pty.mode();
    open(pty.slave_path());
    screen_write("last words");
    console_end();
    fixtures::terminal_screen term(25, 80);
    term.feed(pty.read_master(1000));
    EXPECT_EQ(term.row_text(1), "last words");
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_EQ(pty.mode(), before);
}

TEST_F(Console, FramesAreBatchedAndAlwaysSentBeforeAWait) {
    fixtures::pty_pair pty;
    open(pty.slave_path());
    use_test_clock(2026, 12, 21, 12, 0, 0);
    fixtures::terminal_screen term(25, 80);
    console_attach();  // shows the screen at once
    term.feed(pty.read_master(1000));
    screen_write("a");
    console_update();
    EXPECT_EQ(pty.read_master(20), "");  // too soon after the last frame
    advance_test_clock(frame_interval_ms);
    screen_write("b");
    console_update();
    term.feed(pty.read_master(1000));
    EXPECT_EQ(term.row_text(1), "ab");
    screen_write("c");
    wait_for_input(monotonic_ms());
    term.feed(pty.read_master(1000));
    EXPECT_EQ(term.row_text(1), "abc");
}

TEST_F(Console, ConsoleKnowsItsOwnTerminal) {
    fixtures::pty_pair pty, other;
    open(pty.slave_path());
    EXPECT_TRUE(console_is_terminal(pty.slave()));
    EXPECT_FALSE(console_is_terminal(other.slave()));
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    EXPECT_FALSE(console_is_terminal(pipe_fds[0]));
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    console_release();
    EXPECT_EQ(console_state, console_mode::none);
    EXPECT_FALSE(console_is_terminal(pty.slave()));
}

TEST_F(Console, NoneOrAMissingDeviceIsNoConsole) {
    for (const char* name : {"none", "/no/such/terminal"}) {
        open(name);
        EXPECT_EQ(console_state, console_mode::none);
        console_attach();
        EXPECT_FALSE(console_attached());
    }
}

}  // namespace
