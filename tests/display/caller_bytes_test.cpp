// What a remote caller receives of a display, over a real line through the interrupt-driven
// driver, and what the sysop's local screen holds after it, are the same whether the reader
// takes plain text in runs, the local screen takes text and whole sequences in runs and the
// driver moves its ring in runs, or all of them go byte by byte: for the benchmarks'
// megabyte of ANSI art, which the caller must get exactly as the file holds it, for files
// of each kind of content the fast paths take apart, and for the sample board's screens
// with their colour codes, macros and help topics.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/ansi_art.h"
#include "caller/caller_state.h"
#include "comm/uart_driver.h"
#include "display/display_file.h"
#include "fixtures/caller_line.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "platform/line/charset_codec.h"
#include "platform/line/serial_line.h"
#include "platform/os/clock.h"
#include "platform/os/waits.h"
#include "platform/pc/pc_screen.h"
#include "term/ansi_screen.h"
#include "term/output.h"

namespace {

// The local screen as text: every cell (glyph and attribute) row by row, the window, the
// cursor, the attribute and where the ANSI interpreter stands.
std::string local_screen() {
    std::string s;
    for (int row = 1; row <= platform::screen_rows; ++row)
        for (int col = 1; col <= platform::screen_columns; ++col) {
            const platform::screen_cell c = platform::screen_cell_at(col, row);
            s += static_cast<char>(c.ch);
            s += static_cast<char>(c.attr);
        }
    for (int n :
         {platform::window_x1, platform::window_y1, platform::window_x2, platform::window_y2,
          platform::cursor_x, platform::cursor_y, int{platform::screen_attr},
          int{term::in_sequence}, term::ansi_param_count, int{term::ansi_foreground},
          int{term::ansi_background}, term::ansi_saved_x, term::ansi_saved_y})
        s += " " + std::to_string(n);
    return s;
}

// What a display leaves: the caller's bytes and the local screen.
struct display_result {
    std::string wire, screen;
};

// Everything the caller's side of the line receives while `show` runs, with the fast
// paths on or off, and the local screen after it; `keys` are what the caller typed ahead.
display_result shown_to_caller(bool in_runs, std::string_view keys,
                               const std::function<void()>& show) {
    fixtures::reset_modules({"PORTICO.CFG", "DOOR.SYS"});
    platform::use_real_clock();  // the caller reads in a thread of its own, in real time
    fixtures::start_visit(60);
    fixtures::caller_line line;
    caller::local_mode = false;
    caller::com_port = 1;
    caller::graphics_on = true;
    caller::first_name = "DEMO";
    caller::caller_name = "DEMO CALLER";
    caller::security_level = 50;
    caller::user.page_length = 23;
    comm::bios_mode = false;
    comm::com_start();
    comm::bulk_transfer = in_runs;
    display::read_in_runs = in_runs;
    term::screen_in_runs = in_runs;
    line.send(keys);

    std::atomic<bool> shown{false};
    std::string got;
    std::thread reader([&] {
        char buf[65536];
        while (true) {
            const bool last_look = shown;
            pollfd p{line.caller_fd(), POLLIN, 0};
            if (::poll(&p, 1, last_look ? 0 : 50) > 0) {
                const ssize_t n = ::read(line.caller_fd(), buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<std::size_t>(n));
            } else if (last_look) {
                break;
            }
        }
    });
    show();
    comm::com_drain();
    // What the line still batches goes out at the next wait.
    while (true) {
        int fd = -1;
        short events = 0;
        platform::line_watch_output(fd, events);
        if (fd < 0) break;
        platform::wait_for_input(platform::monotonic_ms() + 10);
    }
    shown = true;
    reader.join();
    comm::init_com();
    return {got, local_screen()};
}

std::string received_by_caller(bool in_runs, std::string_view keys,
                               const std::function<void()>& show) {
    return shown_to_caller(in_runs, keys, show).wire;
}

// Where two long texts first differ, for a message that does not print a megabyte.
std::string first_difference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "none";
    return "at " + std::to_string(i) + " of " + std::to_string(a.size()) + " and " +
           std::to_string(b.size()) + ": " + testing::PrintToString(a.substr(i, 40)) + " against " +
           testing::PrintToString(b.substr(i, 40));
}

TEST(CallerBytes, TheBenchmarksArtArrivesAsTheFileHoldsIt) {
    fixtures::temp_dir dir;
    std::string art;
    for (const std::string& l : ansi_art_lines(1 << 20)) art += l;
    dir.write("ART.ANS", art);
    auto show = [&] {
        term::line_count = -30000;  // non-stop
        display::show_display_file(dir.at("ART.ANS"));
    };
    const std::string in_runs = received_by_caller(true, "", show);
    const std::string one_by_one = received_by_caller(false, "", show);
    // The default colour first; the file's lines end with CR LF as the caller's do; every
    // reset names the colours it means, as the caller's terminal is told them.
    std::string expected;
    platform::init_charset_codec();
    platform::append_for_cp437(expected, "\x1b[0m" + art);
    EXPECT_EQ(first_difference(in_runs, expected), "none");
    EXPECT_EQ(first_difference(one_by_one, expected), "none");
}

TEST(CallerBytes, TheSampleBoardsScreensAndHelpAreTheSameEitherWay) {
    fixtures::temp_dir board;
    std::filesystem::copy(PORTICO_SAMPLE_BOARD, board.path(),
                          std::filesystem::copy_options::recursive);
    auto show = [&] {
        display::show_display_file(board.at("TITLE"));
        display::show_display_file(board.at("MENU"));
        // The help's topic prompt gets YES, its subtopic prompt nothing.
        display::show_help_file(board.at("WIKMORE"));
        display::show_display_file(board.at("CLOSING"));
    };
    const std::string in_runs = received_by_caller(true, "YES\r\r", show);
    const std::string one_by_one = received_by_caller(false, "YES\r\r", show);
    EXPECT_EQ(in_runs, one_by_one);
    // The screens were shown in their graphics variants, macros and colour codes done.
    for (std::string_view shown :
         {"Welcome to the Portico demo board, DEMO!", "DEMO CALLER, level 50",
          "Enter or Y shows the next page.", "Thanks for calling, DEMO.", "\x1b[0;1;44;37m"})
        EXPECT_NE(in_runs.find(shown), std::string::npos) << shown;
    for (std::string_view gone : {"@X", "$NAME$", "N stops the display"})
        EXPECT_EQ(in_runs.find(gone), std::string::npos) << gone;
}

TEST(CallerBytes, EachKindOfContentLeavesTheSameWireAndScreenEitherWay) {
    std::string long_lines, art;
    for (const std::string& l : ansi_art_lines(40000)) long_lines += l;
    for (const std::string& l : ansi_art_80_lines(40000)) art += l;
    // The reader takes 32 KiB at a time and writes a line of more than 200 bytes in pieces
    // of 201: sequences cut at both places.
    const std::string across_the_read = std::string(32766, 'A') + "\x1b[1;31mred\x1b[0m after\r\n";
    const std::string across_a_piece = std::string(199, 'x') + "\x1b[1;32mgreen\x1b[0m" +
                                       std::string(190, 'y') + "\x1b[44m" + std::string(400, 'z') +
                                       "\r\n";
    const std::string cp437 = "\xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB caf\x82 \x1b[1;33m\xFE\r\n";
    struct content {
        const char* what;
        std::string file;
        const char* charset;
        std::string_view sure_to_arrive;  // so that the case shows something at all
    };
    const content cases[] = {
        {"long wrapping coloured lines", long_lines, "cp437", "\x1b[0;1;31;40m"},
        {"long wrapping coloured lines, utf8", long_lines, "utf8", "\xE2\x96\x91"},
        {"80-column art", art, "cp437", "\x1b[0;36;44m"},
        {"macros and colour codes",
         "Hello $FIRST$ @X1Fon blue@X07 and $NAME$\r\n$NOMACS$\r\n$NAME$ stays\r\n", "cp437",
         "Hello DEMO \x1b[0;1;44;37mon blue"},
        {"CP437 lines", cp437, "cp437", "\xC9\xCD\xCD\xBB"},
        {"CP437 lines, utf8", cp437, "utf8", "\xE2\x95\x94\xE2\x95\x90"},
        {"clear screens", "one\r\n\x1b[2Jtop\r\n\x1b[2J\x1b[1;1Hagain\r\n", "cp437",
         "\x1b[2J\x1b[H\x1b[1;1Hagain"},
        {"cursor moves",
         "\x1b[10;20Hx\x1b[5Ay\x1b[3Bz\x1b[2Cw\x1b[4Dv\x1b[s\x1b[1;1H\x1b[u!\x1b[K\x1b[;5f"
         "\x1b[99;99H\x1b[30D.\r\n",
         "cp437", "\x1b[u!"},
        {"a sequence across the reader's buffer", across_the_read, "cp437", "red\x1b[0;37;40m"},
        {"sequences across a line's pieces", across_a_piece, "utf8", "xx\x1b[1;32mgreen"},
    };
    fixtures::temp_dir dir;
    for (const content& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("SHOW", c.file);
        ::setenv("PORTICO_CHARSET", c.charset, 1);
        auto show = [&] {
            term::line_count = -30000;  // non-stop
            display::show_display_file(dir.at("SHOW"));
        };
        const display_result in_runs = shown_to_caller(true, "", show);
        const display_result one_by_one = shown_to_caller(false, "", show);
        EXPECT_EQ(first_difference(in_runs.wire, one_by_one.wire), "none");
        EXPECT_EQ(first_difference(in_runs.screen, one_by_one.screen), "none");
        EXPECT_NE(in_runs.wire.find(c.sure_to_arrive), std::string::npos);
    }
    ::unsetenv("PORTICO_CHARSET");
}

}  // namespace
