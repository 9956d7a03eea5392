// A DOOR.SYS caller at the door menu, as a sysop starts it from a shell: the real binary
// with its console on a pty, keys typed as the screen asks for them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>

#include "fixtures/pty_console.h"
#include "fixtures/sysop_board.h"
#include "fixtures/test_board.h"

namespace {

// The minutes of the call before the file was written.
constexpr int minutes_on = 30;

// A caller at the console (COM0:) on a board of one node, with level 50 and 60 minutes
// left; the call began half an hour ago (yesterday, shortly after midnight).
samples::door_sys_caller at_console(std::string graphics = "GR") {
    return {.port = "COM0:",
            .node = "",
            .name = "JOHN DOE",
            .graphics = graphics,
            .logon = fixtures::hh_mm(fixtures::minute_now() - minutes_on)};
}

class DoorMenuVisit : public testing::Test {
  protected:
    void SetUp() override {
        // Door 4 asks for level 60, door 5 for 90 minutes.
        std::vector<fixtures::door_entry> doors;
        for (int n = 1; n <= 11; ++n)
            doors.push_back({"doors/d" + std::to_string(n) + ".sh",
                             n == 4   ? " 0 60"
                             : n == 5 ? " 90"
                                      : "",
                             "door " + std::to_string(n) + "\n"});
        board.write_menu({.title = "TITLE",
                          .menu = "MENU",
                          .closing = "CLOSING",
                          .host_batch = "door.bat",
                          .menu_text = "plain menu\r\n",
                          .doors = doors});
        board.write("MENUG", "@X1Fcolour menu@X07\r\n");
        board.write_door_sys(at_console());
    }

    void start(std::vector<std::string> args = {"PORTICO.CFG", "DOOR.SYS"},
               const std::map<std::string, std::string>& env = {}) {
        console.emplace(board.start(std::move(args), env));
    }
    bool visible(std::string_view text) {
        return console->screen_text().find(text) != std::string::npos;
    }
    // Waits for text to come (again: a text still on screen must go first), then types.
    void answer(std::string_view text, std::string_view keys) {
        if (visible(text)) console->wait_until([&] { return !visible(text); }, 3000);
        ASSERT_TRUE(console->wait_until([&] { return visible(text); }, 10000))
            << "waiting for " << text << "\n"
            << console->screen_text();
        console->type(keys);
    }
    // At a fresh menu prompt: row 23 holds the prompt and nothing typed yet.
    void at_menu(std::string_view keys) {
        auto fresh = [&] {
            std::string row = console->row_text(23);
            return row.size() >= 17 && row.substr(row.size() - 17) == "(Q)uit,(G)oodbye?";
        };
        ASSERT_TRUE(console->wait_until(fresh, 10000)) << console->screen_text();
        console->type(keys);
    }
    int finish() {
        int code = console->wait_exit(15000);
        screen = console->screen_text();
        return code;
    }

    fixtures::test_board board;
    std::optional<fixtures::pty_console> console;
    std::string screen;
};

TEST_F(DoorMenuVisit, MenuVariantPromptAndExitCode) {
    start();
    ASSERT_TRUE(console->wait_until([&] { return visible("Enter the Door to open"); }, 10000));
    EXPECT_EQ(console->row_text(1), "colour menu");  // graphics: the G variant
    EXPECT_EQ(console->cell(1, 1).background, 4);    // blue, as @X1F asks
    // Row 23 from column 2: the time prefix, then the prompt.
    std::string prompt_row = console->row_text(23);
    EXPECT_EQ(prompt_row.substr(0, 2), " (") << prompt_row;
    // The file gave 60 minutes left as of its reading, half an hour into the call; a minute
    // may turn between writing it, reading it and the prompt.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        prompt_row, m,
        std::regex(
            R"(\((\d+) used, (-?\d+) left\) Enter the Door to open: \(Q\)uit,\(G\)oodbye\?)")))
        << prompt_row;
    const int used = std::stoi(m[1]), left = std::stoi(m[2]);
    EXPECT_GE(used, minutes_on) << prompt_row;
    EXPECT_LE(used, minutes_on + 1) << prompt_row;
    EXPECT_GE(left, 59) << prompt_row;
    EXPECT_LE(left, 60) << prompt_row;
    console->type("q\r");
    EXPECT_EQ(finish(), 50);  // the caller's level from line 15
    EXPECT_NE(screen.find("the closing screen"), std::string::npos);

    board.write_door_sys(at_console("NG"));
    start();
    at_menu("");
    EXPECT_EQ(console->row_text(1), "plain menu") << console->screen_text();
    console->type("Q\r");
    EXPECT_EQ(finish(), 50);

    start({"PORTICO.CFG", "DOOR.SYS", "LOCAL"});
    at_menu("Q\r");
    EXPECT_EQ(finish(), 0);  // a LOCAL start discards the file's caller
}

TEST_F(DoorMenuVisit, DoorChoices) {
    struct choice_case {
        std::string keys;
        std::string batch;  // "" : none
        bool closing;
    };
    // The first number in the line chooses the door.
    const choice_case cases[] = {{"3\r", "door 3\n", true},
                                 {"1 2\r", "door 1\n", true},
                                 {"DOOR 3\r", "door 3\n", true},
                                 {"door 3\r", "door 3\n", true},
                                 {"Q5\r", "", true},
                                 {"5Q\r", "", true},
                                 {"GO\r", "", false},
                                 {"3\n", "door 3\n", true},    // an LF alone is an Enter
                                 {"65537\r\rQ\r", "", true}};  // not door 1: not found
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        std::remove(board.at("DOOR.BAT").c_str());
        board.write_door_sys(at_console());
        start();
        at_menu(c.keys);
        if (c.keys == "5Q\r") {  // door 5 needs 90 minutes
            answer("Press (Enter) to continue:", "\r");
            at_menu("Q\r");
        }
        EXPECT_EQ(finish(), 50);
        EXPECT_EQ(board.exists("DOOR.BAT") ? board.read("DOOR.BAT") : "", c.batch);
        EXPECT_EQ(screen.find("the closing screen") != std::string::npos, c.closing) << screen;
    }
}

// A host that writes the logon time on a 12-hour clock: the call that began this minute
// twelve hours ago on that clock began this minute.
TEST_F(DoorMenuVisit, LogonTimeOnATwelveHourClockIsTheCallOfThisHour) {
    samples::door_sys_caller caller = at_console();
    caller.logon = fixtures::hh_mm((fixtures::minute_now() + 720) % 1440);
    board.write_door_sys(caller);
    start();
    ASSERT_TRUE(console->wait_until([&] { return visible("Enter the Door to open"); }, 10000));
    const std::string prompt_row = console->row_text(23);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(prompt_row, m, std::regex(R"(\((\d+) used, )"))) << prompt_row;
    EXPECT_LE(std::stoi(m[1]), 1) << prompt_row;  // a minute may turn meanwhile
    at_menu("Q\r");
    EXPECT_EQ(finish(), 50);
}

TEST_F(DoorMenuVisit, RefusalsThenTheMenuAgain) {
    start();
    at_menu("12\r");
    answer("Door 12 not found, Please Reenter your request...", "");
    answer("Press (Enter) to continue:", "\r");
    at_menu("4\r");
    answer("Insufficent security to open door ....", "");
    answer("Press (Enter) to continue:", "\r");
    at_menu("5\r");
    answer("Insufficent time to open door ....", "");
    answer("Press (Enter) to continue:", "\r");
    at_menu("1\r");
    EXPECT_EQ(finish(), 50);
    EXPECT_EQ(board.read("DOOR.BAT"), "door 1\n");
}

TEST_F(DoorMenuVisit, CommandsStackedBehindAChoiceAreDropped) {
    start({"PORTICO.CFG", "DOOR.SYS", "LOCAL"});  // the sysop at the console
    at_menu("12;q\r");  // door 12 is not there, and the menu forgets the stacked Q
    answer("Door 12 not found, Please Reenter your request...", "");
    answer("Press (Enter) to continue:", "\r");
    at_menu("1;G\r");  // door 1 opens; the goodbye behind it is not taken
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(board.read("DOOR.BAT"), "door 1\n");
    EXPECT_NE(screen.find("the closing screen"), std::string::npos);
}

TEST_F(DoorMenuVisit, DoorTheSysopLockedStaysLocked) {
    // Levels and minutes beyond 32 bits are the largest there are, not 0.
    board.write("DOORS.LST", "doors/d1.sh 0 99999999999\r\ndoors/d2.sh 99999999999\r\n");
    start();
    at_menu("1\r");
    answer("Insufficent security to open door ....", "");
    answer("Press (Enter) to continue:", "\r");
    at_menu("2\r");
    answer("Insufficent time to open door ....", "");
    answer("Press (Enter) to continue:", "\r");
    at_menu("Q\r");
    EXPECT_EQ(finish(), 50);
    EXPECT_FALSE(board.exists("DOOR.BAT"));
}

TEST_F(DoorMenuVisit, IdleCallerOfADoorSysHostIsTimedOut) {
    start({"PORTICO.CFG", "DOOR.SYS"}, {{"PORTICO_IDLE", "1"}});
    at_menu("");
    // A minute without a key, and a little more for a loaded machine.
    EXPECT_EQ(console->wait_exit(90000), 50);
    EXPECT_NE(console->screen_text().find("Keyboard Time Expired!"), std::string::npos)
        << console->screen_text();
    EXPECT_FALSE(board.exists("DOOR.BAT"));
}

TEST_F(DoorMenuVisit, FullDiskRemovesThePartialBatchFile) {
    board.write("doors/d1.sh", std::string(25000, 'x'));
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 12000;  // the program's disk fills during the copy
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    start();  // the child keeps the limit
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, SIG_DFL);
    at_menu("1\r");
    at_menu("Q\r");  // the menu again, after the copy's error message
    EXPECT_EQ(finish(), 50);
    EXPECT_FALSE(board.exists("DOOR.BAT"));
}

// The sample board as shipped: its DOOR.SYS caller asks for the board's news (a request
// of its translation table, with no file-security list named) and reads it.
TEST(SampleBoard, NewsForTheDoorSysCaller) {
    fixtures::test_board board;
    std::filesystem::copy(PORTICO_SAMPLE_BOARD, board.path(),
                          std::filesystem::copy_options::recursive);
    fixtures::pty_console console(board.start({"PORTICO.CFG", "DOOR.SYS"}));
    auto shows = [&](std::string_view text) {
        return console.screen_text().find(text) != std::string::npos;
    };
    auto wait_shows = [&](std::string_view text) {
        return console.wait_until([&] { return shows(text); }, 10000);
    };
    ASSERT_TRUE(wait_shows("Enter the Door to open")) << console.screen_text();
    console.type("9\r");  // no such door; its pause takes the request
    ASSERT_TRUE(wait_shows("Press (Enter) to continue:")) << console.screen_text();
    console.type("news\r");
    ASSERT_TRUE(wait_shows("The demo board opened today.")) << console.screen_text();
    // The news waits for the caller before the menu comes back.
    ASSERT_TRUE(wait_shows("Press (Enter) to continue:")) << console.screen_text();
    console.type("\r");
    ASSERT_TRUE(console.wait_until(
        [&] { return !shows("The demo board opened") && shows("Enter the Door to open"); }, 10000))
        << console.screen_text();
    console.type("Q\r");
    EXPECT_EQ(console.wait_exit(15000), 50) << console.screen_text();
    EXPECT_FALSE(board.exists("$door.err"));
}

// A caller with a page length may answer the menu's own "More:" with a word of the
// translation table: "D", which the table makes "DOOR 3", opens door 3.
class TranslatedChoice : public fixtures::sysop_board {};

TEST_F(TranslatedChoice, WordTheTableMakesADoorNumberOpensThatDoor) {
    std::string menu;
    for (int n = 1; n <= 60; ++n) menu += "menu line " + std::to_string(n) + "\r\n";
    board.write("MENU.TXT", menu);
    board.write("WIKXMORE", "0 D DOOR 3\r\n");
    fixtures::pty_console c(visit());
    ASSERT_TRUE(
        c.wait_until([&] { return c.screen_text().find("More:") != std::string::npos; }, 10000))
        << c.screen_text();
    c.type("D\r");
    EXPECT_EQ(c.wait_exit(10000), 50) << c.screen_text();
    EXPECT_EQ(board.read("DOOR3.BAT"), "echo door 3\n");  // node 3's batch file
}

}  // namespace
