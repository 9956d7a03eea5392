// The console renderer: what a frame sends for the screen's changes, checked byte by byte
// for small cases and through an independent terminal emulator for whole screens; and the
// terminal's opening, attaching, batching and giving back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "fixtures/pty_pair.h"
#include "fixtures/terminal_screen.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/pc_screen.h"
#include "platform/waits.h"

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
        {0x00, " "},        {0x01, "\u263A"}, {0x18, "\u2191"}, {0x19, "\u2193"},
        {0x1B, "\u2190"},   {0x41, "A"},      {0x7F, "\u2302"}, {0x80, "\u00C7"},
        {0xB0, "\u2591"},   {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"},
        {0xFE, "\u25A0"},   {0xFF, "\u00A0"},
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
    for (int a = 1; a < 256; ++a)
        for (int b = a + 1; b < 256; ++b) ASSERT_NE(cp437_unicode[a], cp437_unicode[b]) << a << " " << b;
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
        std::mt19937 random(rows);
        for (int round = 0; round < 20; ++round) {
            // A few scattered cells, a run of text in one colour, and now and then a scroll.
            for (int i = 0; i < 30; ++i) {
                screen_cell& c = screen_cell_at(1 + static_cast<int>(random() % 80),
                                                1 + static_cast<int>(random() % rows));
                c = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
            }
            row_changed.fill(true);
            screen_goto(1 + static_cast<int>(random() % 80), 1 + static_cast<int>(random() % rows));
            screen_attr = static_cast<std::uint8_t>(random());
            screen_write(std::string(static_cast<std::size_t>(random() % 200), static_cast<char>(0x20 + random() % 0xD0)));
            if (round % 5 == 4) screen_write(std::string(3, '\n'));
            term.feed(console_frame());
            expect_terminal_shows_screen(term);
        }
    }
}

TEST_F(Console, TerminalSmallerThanTheScreenShowsWhatFits) {
    console_rows_seen = 20;
    console_cols_seen = 60;
    fixtures::terminal_screen term(20, 60);
    screen_goto(1, 20);
    screen_write(std::string(79, 'a') + "b");
    screen_goto(1, 25);
    screen_write("below");
    term.feed(console_frame());
    EXPECT_EQ(term.row_text(20), std::string(60, 'a'));  // no wrap, no scroll
    EXPECT_EQ(term.row_text(19), "");
    EXPECT_FALSE(term.cursor_visible());  // the cursor stands on a row the terminal lacks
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
