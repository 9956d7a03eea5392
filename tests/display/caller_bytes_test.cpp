// What a remote caller receives of a display, over a real line through the interrupt-driven
// driver, is the same whether the reader takes plain text in runs and the driver moves its
// ring in runs, or both go byte by byte: for the benchmarks' megabyte of ANSI art, which
// the caller must get exactly as the file holds it, and for the sample board's screens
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
#include "term/output.h"

namespace {

// Everything the caller's side of the line receives while `show` runs, with the fast
// paths on or off; `keys` are what the caller typed ahead.
std::string received_by_caller(bool in_runs, std::string_view keys,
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
    return got;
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

}  // namespace
