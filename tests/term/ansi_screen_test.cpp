// The local screen's ANSI interpreter: cursor, erase and colour sequences as the caller's
// text brings them, whole or split over writes, well-formed or not.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bench/ansi_art.h"
#include "fixtures/module_state.h"
#include "platform/os/clock.h"
#include "platform/pc/pc_screen.h"
#include "term/ansi_screen.h"
#include "term/local_screen.h"

using namespace term;

namespace {

// Takes screen coordinates, not window ones, with both end columns included. It reads the stored
// cells directly, so a test can look outside the current window.
std::string screen_row(int row, int from = 1, int to = platform::screen_columns) {
    std::string s;
    for (int col = from; col <= to; ++col)
        s += static_cast<char>(platform::screen_cell_at(col, row).ch);
    return s;
}

class AnsiScreen : public testing::Test {
  protected:
    void SetUp() override { fixtures::reset_modules(); }
    void TearDown() override { platform::use_real_clock(); }
};

TEST_F(AnsiScreen, CursorSequencesMoveWithinTheWindow) {
    struct move_case {
        std::vector<std::string> writes;
        int x, y;  // from column 10, row 10
        // True for a sequence that was acted on even when the cursor ends where it began, as with
        // "\x1b[0A" or a move refused at the edge.
        bool moved;
    };
    // Moves up and left stop at 1, while moves down, right or to a position outside the window are
    // dropped whole: from row 10, 15 down reaches 25 but 16 down stays at 10. With numbers kept
    // mod 256, 261 up is 5 up, and 256;257 becomes 0;1, where the 0 counts as row 1.
    const move_case cases[] = {
        {{"\x1b[5;10H"}, 10, 5, true},
        {{"\x1b[H"}, 1, 1, true},
        {{"\x1b[f"}, 1, 1, true},
        {{"\x1b[;5H"}, 5, 1, true},
        {{"\x1b[A"}, 10, 9, true},  // a parameter left out is 1
        {{"\x1b[3A"}, 10, 7, true},
        {{"\x1b[0A"}, 10, 10, true},
        {{"\x1b[B"}, 10, 11, true},
        {{"\x1b[C"}, 11, 10, true},
        {{"\x1b[2D"}, 8, 10, true},
        {{"\x1b[20A"}, 10, 1, true},  // above the top or left of the window: row or column 1
        {{"\x1b[20D"}, 1, 10, true},
        {{"\x1b[16B"}, 10, 10, true},  // beyond the bottom or right edge: where it was
        {{"\x1b[71C"}, 10, 10, true},
        {{"\x1b[15B"}, 10, 25, true},
        {{"\x1b[70C"}, 80, 10, true},
        {{"\x1b[100;100H"}, 10, 10, true},
        {{"\x1b[s\x1b[1;1H", "\x1b[u"}, 10, 10, true},
        {{"\x1b", "[5;10H"}, 10, 5, true},  // split anywhere
        {{"\x1b[", "5", ";1", "0H"}, 10, 5, true},
        {{"\x1b[2;3;4;5;6;7;8;9;10;11;12;13H"}, 3, 2, true},  // beyond ten parameters
        {{"\x1b[261A"}, 10, 5, true},                         // numbers are kept mod 256
        {{"\x1b[256;257H"}, 1, 1, true},
        {{"\x1b[5n\x1b[?25h"}, 10, 10, false},  // others are ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.writes));
        // SetUp runs once for the whole test, so the loop resets for itself; otherwise
        // cursor_moved or a saved position would carry over from the case before.
        fixtures::reset_modules();
        goto_xy(10, 10);
        // The reader keeps its state between calls, which is what lets a sequence be split over
        // several writes.
        for (const std::string& w : c.writes) ansi_flush(w);
        EXPECT_EQ(where_x(), c.x);
        EXPECT_EQ(where_y(), c.y);
        EXPECT_EQ(cursor_moved, c.moved);
        EXPECT_FALSE(in_sequence);
    }
}

TEST_F(AnsiScreen, ColourSequencesSetTheAttribute) {
    struct colour_case {
        std::vector<std::string> writes;
        std::uint8_t attr;
    };
    // The attribute is blink 0x80, background times 16, bright 8, then foreground, with red and
    // blue trading places from the ANSI numbers. So 1;33;44 is bright 8 plus yellow 6 on blue 1,
    // 0x1E, and 5;31 is blink plus red 4, 0x84.
    const colour_case cases[] = {
        {{"\x1b[1;33;44m"}, 0x1E},
        {{"\x1b[1;33;44m\x1b[0m"}, 0x07},
        {{"\x1b[1;33;44m\x1b[m"}, 0x1E},  // no parameters: the colours stay
        {{"\x1b[1;3", "3m"}, 0x0E},
        {{"\x1b[1;33;44", "m"}, 0x1E},
        {{"\x1b[5;31m"}, 0x84},
        {{"\x1b[0;30;47m"}, 0x70},
        {{"\x1b[1;5;37;41m"}, 0xCF},
        {{"\x1b[32m\x1b[1m\x1b[46m"}, 0x3A},       // each adds to the last
        {{"\x1b[300m"}, 0x17},                     // 300 mod 256 = 44
        {{"\x1b[0;0;0;0;0;0;0;0;0;0;44m"}, 0x07},  // the eleventh is not taken
        {{"\x1b[38;2;100m\x1b[22m"}, 0x07},        // unknown values change nothing
        // A sequence cut short by a new one does not lend it its digits.
        {{"\x1b[1;3\x1b[0m"}, 0x07},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.writes));
        fixtures::reset_modules();
        for (const std::string& w : c.writes) ansi_flush(w);
        EXPECT_EQ(text_attr(), c.attr);
    }
}

TEST_F(AnsiScreen, ColourSequencesOnMonochromeDropTheForegroundOfAnyBackground) {
    platform::video_mode = platform::video_mode_mono;
    struct mono_case {
        const char* seq;
        std::uint8_t attr;
    };
    // On any background but black the foreground bits go to 0 while bright and blink stay: 1;33;44
    // gives 0x10 + 8 = 0x18, and 5;32;41 gives 0x80 + 0x40 = 0xC0. On black, 37 keeps its 7.
    constexpr mono_case cases[] = {{"\x1b[1;33;44m", 0x18},
                                   {"\x1b[0;30;47m", 0x70},
                                   {"\x1b[0;37;40m", 0x07},
                                   {"\x1b[5;32;41m", 0xC0}};
    for (const auto& c : cases) {
        // Colours add to what is in force, so bold or blink from the case before is cleared first.
        ansi_flush("\x1b[0m");
        ansi_flush(c.seq);
        EXPECT_EQ(text_attr(), c.attr) << testing::PrintToString(std::string(c.seq));
    }
}

TEST_F(AnsiScreen, BoldAndBlinkComeFromTheAttributeInForce) {
    // 0x8F is blink, bright and white on black. Changing the foreground to blue 1 must keep the
    // first two: 0x80 + 8 + 1 = 0x89.
    set_text_attr(0x8F);  // set outside any sequence, as color_normal and the others do
    ansi_flush("\x1b[34m");
    EXPECT_EQ(text_attr(), 0x89);
}

TEST_F(AnsiScreen, EraseSequencesClearTheWindowOrTheLine) {
    // One character short of the full 2000, because writing the last cell would scroll the screen.
    ansi_flush(std::string(80 * 25 - 1, 'x'));
    window_rows(10);
    // The erased cells take the colour in force: bright on the default white, 8 + 7, over blue
    // gives 0x1F. Erasing the line starts at the cursor, so columns 18 and 19 keep their x.
    ansi_flush("\x1b[1;44m\x1b[5;20H\x1b[K");
    EXPECT_EQ(screen_row(5, 18, 22), "xx   ");
    EXPECT_EQ(platform::screen_cell_at(80, 5).attr, 0x1F);
    // Erasing the line leaves the cursor where it was; clearing the window, below, sends it to the
    // top left.
    EXPECT_EQ(where_x(), 20);
    ansi_flush("\x1b[2J");
    EXPECT_EQ(screen_row(1), std::string(80, ' '));
    EXPECT_EQ(screen_row(10), std::string(80, ' '));
    EXPECT_EQ(screen_row(11), std::string(80, 'x'));  // below the window: kept
    EXPECT_EQ(platform::screen_cell_at(1, 1).attr, 0x1F);
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 1);
    ansi_flush("\x1b[0J");  // whatever the parameter
    EXPECT_EQ(screen_row(11), std::string(80, 'x'));
}

TEST_F(AnsiScreen, TextAroundSequencesIsWrittenInTheirColours) {
    // The write ends inside a third sequence; the next one completes it as row 2, column 5, and
    // none of its bytes may show up as text.
    ansi_flush("a\x1b[1;31mb\x1b[0mc\x1b[");
    ansi_flush("2;5Hd");
    EXPECT_EQ(screen_row(1, 1, 4), "abc ");
    EXPECT_EQ(platform::screen_cell_at(2, 1).attr, 0x0C);
    EXPECT_EQ(platform::screen_cell_at(3, 1).attr, 0x07);
    EXPECT_EQ(platform::screen_cell_at(5, 2).ch, 'd');
}

TEST_F(AnsiScreen, BrokenSequenceFollowedByOkStillShowsOk) {
    // The last entry gives its length, since the string holds a zero byte that would otherwise end
    // it.
    const std::string broken[] = {
        "\x1b[99999999999999999999m",
        "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m",
        "\x1b[?1049h",
        "\x1b[!p",
        "\x1b[1;",  // cut short, then a new sequence
        "\x1b",
        "\x1b[" + std::string(300, ';') + "H",
        std::string("\x1b[\x00\x01\x7f\xff", 6) + "J",
    };
    for (const std::string& b : broken) {
        SCOPED_TRACE(testing::PrintToString(b));
        fixtures::reset_modules();
        ansi_flush(b);
        // The ESC must start a new sequence whatever state the broken one left. Setting the colour
        // and an absolute position makes the result independent of where the broken bytes put the
        // cursor.
        ansi_flush("\x1b[0m\x1b[3;3HOK");
        EXPECT_EQ(screen_row(3, 3, 4), "OK");
        EXPECT_EQ(text_attr(), 0x07);
    }
}

// A chunk of up to 20 pieces of sequences, controls and random bytes.
std::string random_chunk(std::mt19937& random) {
    // Mostly single characters, so sequences come together, break off and run over into the next
    // chunk by chance; the whole ones at the end make sure that clears, colours and far positions
    // turn up too.
    static const std::string pieces[] = {"\x1b",        "[",
                                         ";",           "0",
                                         "1",           "5",
                                         "9",           "H",
                                         "f",           "A",
                                         "B",           "C",
                                         "D",           "J",
                                         "K",           "m",
                                         "s",           "u",
                                         "\r",          "\n",
                                         "\b",          "\a",
                                         "\x1b[2J",     "\x1b[31;44m",
                                         "\x1b[24;80H", "\x1b[255;255H"};
    std::string chunk;
    // Draws 0 to 19 pieces, so a chunk can be empty. About half of the pieces are a random byte
    // instead of a table entry.
    for (int i = static_cast<int>(random() % 20); i > 0; --i)
        chunk += random() % 2 ? pieces[random() % std::size(pieces)]
                              : std::string(1, static_cast<char>(random()));
    return chunk;
}

TEST_F(AnsiScreen, RandomBytesAndCutSequencesNeverLeaveTheScreen) {
    // A fixed seed, so a failing round comes back on the next run.
    std::mt19937 random(20261221);
    for (int round = 0; round < 3000; ++round) {
        if (round % 100 == 0) {
            // The far corner is drawn from the columns and rows left: with x1 = 80 there is one
            // choice, x2 = 80, so windows down to a single cell are tried.
            int x1 = 1 + static_cast<int>(random() % 80), y1 = 1 + static_cast<int>(random() % 25);
            set_window(x1, y1, x1 + static_cast<int>(random() % static_cast<unsigned>(81 - x1)),
                       y1 + static_cast<int>(random() % static_cast<unsigned>(26 - y1)));
        }
        ansi_flush(random_chunk(random));
        ASSERT_GE(where_x(), 1);
        ASSERT_GE(where_y(), 1);
        // The cursor is relative to the window, so its limit is the window's width, not the
        // screen's 80.
        ASSERT_LE(where_x(), platform::window_x2 - platform::window_x1 + 1);
        ASSERT_LE(where_y(), platform::window_y2 - platform::window_y1 + 1);
        ASSERT_LE(ansi_param_count, ansi_max_params);
    }
    ansi_flush("\x1b[0m");
    // The window must be full before the clear, which would otherwise reach just the last random
    // window and put OK at its corner.
    full_window();
    ansi_flush("\x1b[2J\x1b[HOK");
    EXPECT_EQ(screen_row(1, 1, 2), "OK");
}

TEST_F(AnsiScreen, ArtWrittenAtOnceOrByteByByteLeavesTheSameScreen) {
    // The benchmark's art, in the caller's rows above the status rows and on the whole
    // screen, and in a window narrower than the screen.
    const std::vector<std::string> art = ansi_art_lines(1 << 16);
    struct window_case {
        int x1, y1, x2, y2;
    };
    for (const window_case& w : {window_case{1, 1, 80, 23}, {1, 1, 80, 25}, {5, 3, 60, 20}}) {
        SCOPED_TRACE(testing::Message() << w.x1 << "," << w.y1 << "-" << w.x2 << "," << w.y2);
        std::vector<platform::screen_cell> screens[2];
        int cursor[2][2];
        std::uint8_t attr[2];
        for (int by_bytes = 0; by_bytes < 2; ++by_bytes) {
            // Both passes start from the same reset state and window, so any difference comes from
            // how the bytes were handed over.
            fixtures::reset_modules();
            set_window(w.x1, w.y1, w.x2, w.y2);
            for (const std::string& line : art) {
                if (by_bytes)
                    for (char c : line) ansi_flush(std::string_view(&c, 1));
                else
                    ansi_flush(line);
            }
            // The whole screen is compared, not just the window, so a write that strays outside it
            // in one pass shows up.
            for (int row = 1; row <= platform::screen_rows; ++row)
                for (int col = 1; col <= platform::screen_columns; ++col)
                    screens[by_bytes].push_back(platform::screen_cell_at(col, row));
            cursor[by_bytes][0] = where_x();
            cursor[by_bytes][1] = where_y();
            attr[by_bytes] = text_attr();
        }
        EXPECT_TRUE(screens[0] == screens[1]);
        EXPECT_EQ(cursor[0][0], cursor[1][0]);
        EXPECT_EQ(cursor[0][1], cursor[1][1]);
        EXPECT_EQ(attr[0], attr[1]);
    }
}

TEST_F(AnsiScreen, RandomChunksInRunsLeaveTheScreenAsTheBytePathDoes) {
    // Cut sequences, broken ones, an ESC inside one, more than ten parameters: whatever the
    // runs take whole or leave to the byte-by-byte reader ends as the byte path ends.
    std::string screens[2];
    for (bool in_runs : {true, false}) {
        // Seeded again inside the loop, so both passes are fed the same chunks.
        std::mt19937 random(20270101);
        fixtures::reset_modules();
        screen_in_runs = in_runs;
        for (int round = 0; round < 3000; ++round) {
            // Ten parameters and an eleventh that is not taken, after the random ones.
            ansi_flush(random_chunk(random) + "\x1b[0;1;5;0;1;5;0;1;0;" +
                       std::to_string(30 + random() % 18) + ";4" + std::to_string(random() % 8) +
                       (random() % 2 ? "m" : "H") + random_chunk(random));
            std::string& s = screens[in_runs];
            // Takes the state after every hundredth round, 30 times per pass, so a difference that
            // later clears wipe out can still be caught.
            if (round % 100 != 99) continue;
            for (int row = 1; row <= platform::screen_rows; ++row) s += screen_row(row);
            // The reader's own state is compared as well: a difference in a half-read sequence or
            // saved position would not yet be visible in the cells.
            for (int n : {int{where_x()}, int{where_y()}, int{text_attr()}, int{in_sequence},
                          ansi_param_count, int{ansi_foreground}, int{ansi_background},
                          ansi_saved_x, ansi_saved_y})
                s += " " + std::to_string(n);
        }
    }
    // The second pass left this global off; later tests would otherwise run on the byte path.
    screen_in_runs = true;
    EXPECT_EQ(screens[true], screens[false]);
}

}  // namespace
