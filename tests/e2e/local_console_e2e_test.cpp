// The sysop's console: a LOCAL visit started from a shell on a terminal (a pty here, with
// an independent terminal emulator showing what it receives).
#include <gtest/gtest.h>

#include <csignal>
#include <regex>

#include "fixtures/pty_console.h"
#include "fixtures/temp_dir.h"

namespace {

class LocalConsole : public testing::Test {
protected:
    void SetUp() override {
        board.write("PORTICO.CFG",
                    "BIOS\r\nTITLE.TXT\r\nMENU.TXT\r\nCLOSING.TXT\r\ndoor\r\nDOORS.LST\r\n");
        board.write("TITLE.TXT", "the title\r\n");
        board.write("MENU.TXT", "the menu\r\n");
        board.write("CLOSING.TXT", "the closing screen\r\n");
    }

    fixtures::run_options local_visit() const {
        fixtures::run_options o;
        o.args = {"PORTICO.CFG", "DOOR.SYS", "LOCAL"};
        o.cwd = board.path();
        o.env = {{"WIKDEBUG", ""}, {"CAPFILE", ""}};
        return o;
    }

    fixtures::temp_dir board;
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
        ASSERT_TRUE(console.wait_until(
            [&] { return console.screen_text().find("Enter the Door to open") != std::string::npos; },
            10000));
        console.send_signal(sig);
        EXPECT_EQ(console.wait_exit(10000), 99);
        EXPECT_EQ(console.mode_now(), console.original_mode());
        std::string log = board.read("$door.err");
        std::size_t end = log.find("\r\n");
        ASSERT_NE(end, std::string::npos) << log;
        EXPECT_TRUE(std::regex_match(log.substr(0, end), header)) << log;
        std::string code = sig == SIGFPE ? "200" : "204";
        EXPECT_TRUE(std::regex_match(log.substr(end + 2),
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
        std::string door_sys = "COM0:\r\n2400\r\n8\r\n1\r\n2400\r\nY\r\n";
        for (int line = 7; line <= 18; ++line) door_sys += "\r\n";
        door_sys += "60\r\n";  // line 19: an hour left
        board.write("DOOR.SYS", door_sys);
        fixtures::run_options at_console = local_visit();
        at_console.args = {"PORTICO.CFG", "DOOR.SYS"};
        fixtures::pty_console console(at_console);
        ASSERT_TRUE(console.wait_until(
            [&] { return console.screen_text().find("Enter the Door to open") != std::string::npos; },
            10000));
        console.send_signal(sig);
        EXPECT_EQ(console.wait_exit(5000), 0);
        EXPECT_EQ(console.term_signal(), 0);
        EXPECT_EQ(console.mode_now(), console.original_mode());
        EXPECT_EQ(board.read("DOOR.SYS").substr(0, 6), "COM0:\r");  // written back in full
        EXPECT_GT(board.read("DOOR.SYS").size(), 100u);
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

}  // namespace
