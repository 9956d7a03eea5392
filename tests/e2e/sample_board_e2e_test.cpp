// The sample board of scripts/demo.sh with --run-doors, as its caller sees it: at the
// sysop's console (the demo's own visit) and over telnet (the demo's telnet visit). The
// menu fits 80 columns with the caller's name, a door talks to the caller and returns,
// the menu comes back, another door, and goodbye.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "fixtures/pty_console.h"
#include "fixtures/socket_caller.h"
#include "fixtures/test_board.h"

namespace {

namespace fs = std::filesystem;

class SampleBoardRunDoors : public testing::Test {
  protected:
    void SetUp() override {
        // A copy, as the demo makes one: the visit writes DOOR.SYS back. Its caller logs on
        // now, as the demo's does (line 44).
        fs::copy(PORTICO_SAMPLE_BOARD, board.path(), fs::copy_options::recursive);
        std::string drop = board.read("DOOR.SYS");
        std::size_t line_44 = 0;
        for (int n = 1; n < 44; ++n) line_44 = drop.find("\r\n", line_44) + 2;
        drop.replace(line_44, 5, fixtures::hh_mm(fixtures::minute_now()));
        board.write("DOOR.SYS", drop);
    }
    fixtures::run_options run_doors(bool over_telnet) const {
        if (over_telnet) board.write("DOOR.SYS", with_port(board.read("DOOR.SYS"), "COM1:"));
        return board.start({"--run-doors", "PORTICO.CFG", "DOOR.SYS"}, {{"PORTICO_IDLE", ""}});
    }
    static std::string with_port(const std::string& drop, std::string_view port) {
        return std::string(port) + drop.substr(drop.find("\r\n"));
    }

    fixtures::test_board board;
};

// The caller's screen, whichever end it is on.
struct sample_caller {
    std::optional<fixtures::pty_console> console;
    std::optional<fixtures::socket_caller> telnet;
    std::string screen() const {
        return console ? console->screen_text() : telnet->screen().screen_text();
    }
    fixtures::child_program& program() {
        if (console) return *console;
        return *telnet;
    }
    bool sees(std::string_view text) {
        return program().wait_until([&] { return screen().find(text) != std::string::npos; },
                                    15000);
    }
    void type(std::string_view keys) { console ? console->type(keys) : telnet->type(keys); }
    // A fresh menu prompt: the menu on top, row 23 with nothing typed yet.
    bool at_menu() {
        return program().wait_until(
            [&] {
                const std::string prompt = row(23);
                return row(1).find("The Portico Demo Board - Doors") != std::string::npos &&
                       prompt.ends_with("(Q)uit,(G)oodbye?");
            },
            15000);
    }
    std::string row(int n) const {
        return console ? console->row_text(n) : telnet->screen().row_text(n);
    }
};

TEST_F(SampleBoardRunDoors, DoorMenuDoorGoodbye) {
    for (bool over_telnet : {false, true}) {
        SCOPED_TRACE(over_telnet ? "telnet" : "console");
        sample_caller caller;
        fixtures::run_options o = run_doors(over_telnet);
        if (over_telnet)
            caller.telnet.emplace(o, fixtures::caller_link::listen);
        else
            caller.console.emplace(o);
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        // The menu's rows, the caller's name in them, none wrapped.
        EXPECT_EQ(caller.row(9), "   DEMO CALLER, level 50.") << caller.screen();
        EXPECT_EQ(caller.row(10), "   Type a door number; Q leaves the menu, G hangs up.");
        EXPECT_EQ(caller.row(11), "");
        caller.type("1\r");
        ASSERT_TRUE(caller.sees("What do you trade today, DEMO CALLER?")) << caller.screen();
        caller.type("furs\r");
        ASSERT_TRUE(caller.sees("The market takes furs at a fair price.")) << caller.screen();
        caller.type("\r");
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        caller.type("5\r");
        ASSERT_TRUE(caller.sees("Your card: the ")) << caller.screen();
        caller.type("\r");
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        caller.type("G\r");
        EXPECT_EQ(caller.program().wait_exit(15000), 50) << caller.screen();
        EXPECT_FALSE(board.exists("DOOR1.BAT"));
    }
}

// The sample doors on every line a host gives them: a caller who sends LF alone (netcat on
// the demo's listen: line), a pty the host left raw (no echo, CR not made LF), and a
// DOOR32.SYS caller on the socket the host hands over, greeted by the name that file gives.
TEST_F(SampleBoardRunDoors, DoorsAnswerOnEveryLine) {
    struct line_case {
        std::string name;
        std::string enter;
        std::string drop;  // the drop file named
    };
    const line_case cases[] = {
        {"listen, LF alone", "\n", "DOOR.SYS"},
        {"raw pty, CR", "\r", "DOOR.SYS"},
        {"DOOR32.SYS socket, CR LF", "\r\n", "DOOR32.SYS"},
    };
    board.write("DOOR.SYS", with_port(board.read("DOOR.SYS"), "COM1:"));
    board.write("DOOR32.SYS",
                "0\r\n3\r\n57600\r\nDemo\r\n1\r\nDEMO CALLER\r\nDEMO\r\n50\r\n60"
                "\r\n1\r\n1\r\n");
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::run_options o =
            board.start({"--run-doors", "PORTICO.CFG", c.drop}, {{"PORTICO_IDLE", ""}});
        sample_caller caller;
        if (c.name.starts_with("raw pty")) {
            // The host's own shell leaves the pty raw, then starts the program on it.
            o.args.insert(o.args.begin(), {"-c", "stty raw -echo && exec \"$0\" \"$@\"",
                                           fixtures::portico_binary()});
            o.binary = "/bin/sh";
            caller.console.emplace(o);
        } else {
            caller.telnet.emplace(o, c.drop == "DOOR32.SYS"
                                         ? fixtures::caller_link::drop_file_socket
                                         : fixtures::caller_link::listen);
        }
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        caller.type("1" + c.enter);
        ASSERT_TRUE(caller.sees("What do you trade today, DEMO CALLER?")) << caller.screen();
        caller.type("furs" + c.enter);
        // Echoed as typed, and the answer taken whole.
        ASSERT_TRUE(caller.sees("What do you trade today, DEMO CALLER? furs")) << caller.screen();
        ASSERT_TRUE(caller.sees("The market takes furs at a fair price.")) << caller.screen();
        caller.type(c.enter);
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        caller.type("G" + c.enter);
        EXPECT_EQ(caller.program().wait_exit(15000), 50) << caller.screen();
    }
}

}  // namespace
