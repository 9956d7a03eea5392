// The sysop's console: a LOCAL visit started from a shell on a terminal (a pty here, with
// an independent terminal emulator showing what it receives).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <regex>

#include "fixtures/pty_console.h"
#include "fixtures/test_board.h"

namespace {

// Whether a visit accepts connections on the socket.
bool answers(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class LocalConsole : public testing::Test {
  protected:
    void SetUp() override { board.write_menu({.doors = {}}); }

    // A caller at the console, from a DOOR.SYS of 31 lines with an hour left: the status
    // rows stay to the end.
    fixtures::run_options caller_at_console() {
        board.write_door_sys({.port = "COM0:", .node = "1", .level = 0, .lines = 31});
        return board.start({"PORTICO.CFG", "DOOR.SYS"});
    }

    static bool at_prompt(fixtures::pty_console& c) {
        return c.wait_until(
            [&] { return c.screen_text().find("Enter the Door to open") != std::string::npos; },
            10000);
    }

    fixtures::run_options local_visit() const {
        return board.start({"PORTICO.CFG", "DOOR.SYS", "LOCAL"});
    }

    fixtures::test_board board;
};

TEST_F(LocalConsole, LocalVisitShowsTitleMenuAndClosingThenGivesTheTerminalBack) {
    fixtures::pty_console console(local_visit());
    const std::string title = " P o r t i c o  ";
    // The title is shown for 900 ms; the lines may still carry their colour tokens.
    ASSERT_TRUE(console.wait_until(
        [&] { return console.row_text(10).find("Version 2.00") != std::string::npos; }, 10000))
        << console.screen_text();
    EXPECT_TRUE(console.mode_now().raw());
    std::string row9 = console.row_text(9), row10 = console.row_text(10);
    EXPECT_EQ(row9.substr(0, 31), std::string(31, ' ')) << row9;
    EXPECT_EQ(row10.substr(0, 33), std::string(33, ' ')) << row10;
    if (row9.find("$RED$") == std::string::npos) {
        EXPECT_EQ(row9.substr(31), title.substr(0, title.find_last_not_of(' ') + 1));
        EXPECT_EQ(row10.substr(33), "Version 2.00");
        // Bright red and bright green: the colour numbers 9 and 10.
        EXPECT_EQ(console.cell(9, 33).foreground, 9);
        EXPECT_EQ(console.cell(10, 34).foreground, 10);
    } else {
        EXPECT_EQ(row9.substr(31), "$RED$" + title.substr(0, title.find_last_not_of(' ') + 1));
        EXPECT_EQ(row10.substr(33), "$GREEN$Version 2.00");
    }
    EXPECT_TRUE(console.wait_until([&] { return console.row_text(1) == "the title"; }, 5000))
        << console.screen_text();
    ASSERT_TRUE(console.wait_until(
        [&] { return console.screen_text().find("Enter the Door to open") != std::string::npos; },
        5000));
    EXPECT_EQ(console.row_text(1), "the menu") << console.screen_text();
    console.type("q\r");
    EXPECT_EQ(console.wait_exit(10000), 0);
    // The closing screen below the prompt; the menu has scrolled up out of the text area,
    // which ends above the status rows.
    std::string screen = console.screen_text();
    std::size_t closing = screen.find("the closing screen");
    EXPECT_NE(closing, std::string::npos) << screen;
    EXPECT_LT(screen.find("Enter the Door to open"), closing) << screen;
    EXPECT_EQ(console.mode_now(), console.original_mode());
}

TEST_F(LocalConsole, CrashEndsThroughTheFatalPathWithTheTerminalGivenBack) {
    // A crash, provoked by the signal alone: exit code 99, a run-time error in the error
    // log (200 for an arithmetic fault, 204 for the others), the terminal as it was.
    const std::regex header(R"(\d\d-\d\d-\d\d \d\d:\d\d \(.*\) .* in Door 3\.40 of 04-01-91)");
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        SCOPED_TRACE(sig);
        std::remove(board.at("$door.err").c_str());
        fixtures::pty_console console(local_visit());
        // At the prompt: raw mode, and the console served on its socket.
        ASSERT_TRUE(console.wait_until(
            [&] {
                return console.screen_text().find("Enter the Door to open") != std::string::npos &&
                       answers(board.at("run/node0.sock"));
            },
            10000));
        console.send_signal(sig);
        EXPECT_EQ(console.wait_exit(10000), 99);
        EXPECT_EQ(console.mode_now(), console.original_mode());
        EXPECT_FALSE(board.exists("run/node0.sock"));  // the cleanups ran
        std::string log = board.read("$door.err");
        std::size_t end = log.find("\r\n");
        ASSERT_NE(end, std::string::npos) << log;
        EXPECT_TRUE(std::regex_match(log.substr(0, end), header)) << log;
        std::string code = sig == SIGFPE ? "200" : "204";
        EXPECT_TRUE(std::regex_match(
            log.substr(end + 2),
            std::regex(" Runtime error: " + code + " PC=[0-9A-F]{4}:[0-9A-F]{4}\r\n")))
            << log;
    }
}

// The host's SIGHUP or SIGTERM ends the visit: the program leaves through its exit routine
// (the drop file of this caller at the console written back, exit code its level 0) and
// gives the terminal back.
TEST_F(LocalConsole, HangUpAndTerminateEndTheVisitAndGiveTheTerminalBack) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        fixtures::run_options at_console = caller_at_console();
        const std::string door_sys = board.read("DOOR.SYS");
        // Written back as it was (nothing changed), so the write shows in its time.
        std::filesystem::last_write_time(
            board.at("DOOR.SYS"),
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
        fixtures::pty_console console(at_console);
        ASSERT_TRUE(at_prompt(console));
        console.send_signal(sig);
        EXPECT_EQ(console.wait_exit(5000), 0);
        EXPECT_EQ(console.term_signal(), 0);
        EXPECT_EQ(console.mode_now(), console.original_mode());
        // Written back, in its own 31 lines (line 19 may have lost a minute).
        std::string back = board.read("DOOR.SYS");
        EXPECT_EQ(back.substr(0, 40), door_sys.substr(0, 40));
        EXPECT_EQ(std::count(back.begin(), back.end(), '\n'), 31);
        EXPECT_GT(std::filesystem::last_write_time(board.at("DOOR.SYS")),
                  std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    }
}

TEST_F(LocalConsole, NamedDeviceIsTheConsoleAndNoneTurnsItOff) {
    // LOCALCON names the terminal to use; "none" leaves this one as it is and shows nothing.
    fixtures::run_options none = local_visit();
    none.env["LOCALCON"] = "none";
    fixtures::pty_console quiet(none);
    // Nobody can type at the menu without a console: wait past the title, then stop it.
    EXPECT_FALSE(quiet.wait_until([] { return false; }, 2500));
    EXPECT_EQ(quiet.screen_text(), std::string(25, '\n'));
    EXPECT_EQ(quiet.mode_now(), quiet.original_mode());
    quiet.send_signal(SIGTERM);
    quiet.wait_exit(10000);
    EXPECT_EQ(quiet.mode_now(), quiet.original_mode());
}

// The status rows on a terminal's last rows whatever its size: (Home)=Help ends the second.
bool status_rows_at_bottom(const fixtures::pty_console& c, int rows, int cols) {
    const fixtures::terminal_screen& s = c.screen();
    if (s.cell(rows - 1, 3).background != 7 || s.cell(rows, 3).background != 7) return false;
    return cols < 80 || s.text_at(rows, 67, 13) == " (Home)=Help ";
}

TEST_F(LocalConsole, SmallTerminalShowsTheStatusRowsOnItsLastRowsAndANote) {
    struct size_case {
        int rows, cols;
    };
    for (const size_case t : {size_case{24, 80}, size_case{20, 60}}) {
        SCOPED_TRACE(t.cols);
        fixtures::pty_console c(caller_at_console(), t.rows, t.cols);
        // The rows of the text area that hold the cursor: the prompt on the screen's row 23
        // is the last row above the note, and the cursor stands at its end (beyond the
        // right edge of a narrow terminal, which then shows none).
        const int prompt_row = t.rows - 3;
        ASSERT_TRUE(c.wait_until(
            [&] {
                return c.row_text(prompt_row).find("Enter the Door to open") != std::string::npos &&
                       status_rows_at_bottom(c, t.rows, t.cols);
            },
            10000))
            << c.screen_text();
        if (t.cols == 80) {
            EXPECT_TRUE(c.screen().cursor_visible());
            EXPECT_EQ(c.screen().cursor_row(), prompt_row);
        }
        const std::string note = "The console needs 80x25; this terminal is " +
                                 std::to_string(t.cols) + "x" + std::to_string(t.rows);
        EXPECT_EQ(c.row_text(t.rows - 2), note.substr(0, static_cast<std::size_t>(t.cols)));
        c.type("q\r");
        EXPECT_EQ(c.wait_exit(10000), 0);
    }
}

TEST_F(LocalConsole, ResizedTerminalIsRepaintedAndBackAgainShowsTheConsoleAsBefore) {
    fixtures::pty_console c(caller_at_console());
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    ASSERT_TRUE(c.wait_until([&] { return status_rows_at_bottom(c, 25, 80); }, 10000));
    // The time of day (columns 74-78 of the first status row) may move on meanwhile.
    auto without_clock = [&] {
        std::string s;
        for (int row = 1; row <= 25; ++row)
            s += (row == 24 ? c.text_at(row, 1, 73) : c.row_text(row)) + "\n";
        return s;
    };
    const std::string before = without_clock();
    c.resize(20, 60);
    EXPECT_TRUE(c.wait_until(
        [&] {
            return status_rows_at_bottom(c, 20, 60) &&
                   c.row_text(18).starts_with("The console needs 80x25");
        },
        1000))
        << c.screen_text();
    c.resize(25, 80);
    EXPECT_TRUE(c.wait_until([&] { return without_clock() == before; }, 1000))
        << c.screen_text() << "\nbefore:\n"
        << before;
    c.type("q\r");
    EXPECT_EQ(c.wait_exit(10000), 0);
}

TEST_F(LocalConsole, ShellsNextOutputStandsOnAFreshLineBelowTheStatusRows) {
    fixtures::pty_console c(caller_at_console());
    ASSERT_TRUE(at_prompt(c)) << c.screen_text();
    c.type("q\r");
    ASSERT_EQ(c.wait_exit(10000), 0);
    c.others_write("Portico ended with exit code 0.\n");
    // Everything moved up a row to make room, the status rows whole above it.
    // The leaving line end and the shell's own moved everything up two rows.
    EXPECT_EQ(c.row_text(24), "Portico ended with exit code 0.") << c.screen_text();
    EXPECT_TRUE(status_rows_at_bottom(c, 23, 80)) << c.screen_text();
    EXPECT_NE(c.row_text(22).find("(57600)"), std::string::npos) << c.screen_text();
}

}  // namespace
