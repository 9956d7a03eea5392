// A sysop at a node from another terminal: a remote caller at the menu on a socketpair,
// the visit with no console of its own (LOCALCON=none), and `portico --attach` on a pty,
// its screen read through an independent terminal emulator.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include "fixtures/pty_console.h"
#include "fixtures/socket_caller.h"
#include "fixtures/sysop_board.h"

namespace {

namespace key = fixtures::key;
using fixtures::log_entry;

constexpr int wait_ms = 10000;
constexpr std::string_view detach = "\x1d";  // Ctrl-]
constexpr int nobody = 65534;

class AttachedSysop : public fixtures::sysop_board {
  protected:
    void SetUp() override {
        sysop_board::SetUp();
        write_remote_caller();
    }

    // The caller's visit, without a console, at the menu prompt.
    std::unique_ptr<fixtures::socket_caller> caller_at_menu(
        std::map<std::string, std::string> env = {}) {
        env.emplace("LOCALCON", "none");
        auto c = std::make_unique<fixtures::socket_caller>(visit(env), false);
        EXPECT_TRUE(c->caller_sees("Enter the Door to open", wait_ms)) << c->screen().screen_text();
        return c;
    }

    // `portico --attach` with these arguments, from the board's directory.
    fixtures::run_options attach(std::vector<std::string> args = {"3"}) const {
        fixtures::run_options o;
        o.args = {"--attach"};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.cwd = board.path();
        return o;
    }

    static bool shows(const fixtures::pty_console& c, std::string_view text) {
        return c.screen_text().find(text) != std::string::npos;
    }
    static bool wait_shows(fixtures::pty_console& c, std::string_view text) {
        return c.wait_until([&] { return shows(c, text); }, wait_ms);
    }
    // The attached terminal shows the visit: the prompt and the status rows.
    static bool attached(fixtures::pty_console& s) {
        return s.wait_until(
            [&] {
                return shows(s, "Enter the Door to open") &&
                       s.text_at(24, 1, 18) == "3 (2400E) JOHN DOE";
            },
            wait_ms);
    }
    // Renders the caller and the sysop until the condition holds.
    static bool both_until(fixtures::socket_caller& c, fixtures::pty_console& s,
                           const std::function<bool()>& pred) {
        for (int i = 0; i < wait_ms / 20; ++i) {
            if (pred()) return true;
            c.wait_until([] { return false; }, 10);
            s.wait_until([] { return false; }, 10);
        }
        return pred();
    }
    static bool caller_received(const fixtures::socket_caller& c, std::string_view text) {
        return c.screen().screen_text().find(text) != std::string::npos;
    }
};

TEST_F(AttachedSysop, ChatAndTheNodeListFromTheAttachedTerminalThenDetaching) {
    std::string known(53, ' ');
    known.replace(2, 16, "1 KNOWN CALLER");
    board.write("pcb/NODES.DAT", known + std::string(53, ' '));
    auto c = caller_at_menu();
    fixtures::pty_console s(attach());
    ASSERT_TRUE(attached(s)) << s.screen_text();
    EXPECT_EQ(s.cell(24, 3).background, 7);  // the status rows' colours
    EXPECT_EQ(s.cell(24, 3).foreground, 0);

    s.type(key::f10);
    ASSERT_TRUE(both_until(*c, s, [&] { return caller_received(*c, "Sysop CHAT active at"); }))
        << c->screen().screen_text();
    s.type("hello caller");
    EXPECT_TRUE(both_until(*c, s, [&] { return caller_received(*c, "hello caller"); }))
        << c->screen().screen_text();
    c->type("\x1b yes");  // the caller's Esc does not end it
    EXPECT_TRUE(both_until(*c, s, [&] { return shows(s, "hello caller yes"); })) << s.screen_text();
    s.type("\x1b");
    ASSERT_TRUE(both_until(*c, s, [&] { return caller_received(*c, "Sysop CHAT ended at"); }))
        << c->screen().screen_text();

    s.type(key::alt_m);
    EXPECT_TRUE(both_until(*c, s, [&] {
        return shows(s, " 1     No Caller this Node     KNOWN CALLER");
    })) << s.screen_text();

    s.type(detach);
    EXPECT_EQ(s.wait_exit(wait_ms), 0);
    EXPECT_TRUE(shows(s, "Detached from node 3; the visit goes on.")) << s.screen_text();
    EXPECT_EQ(s.mode_now(), s.original_mode());
    // Killing the client or closing its terminal leaves as the detach key does.
    for (int how : {SIGTERM, SIGKILL, 0}) {
        SCOPED_TRACE(how);
        fixtures::pty_console other(attach());
        ASSERT_TRUE(attached(other)) << other.screen_text();
        if (how)
            other.send_signal(how);
        else
            other.hang_up();
        other.wait_exit(wait_ms);
        if (how == SIGTERM) {
            EXPECT_EQ(other.mode_now(), other.original_mode());
        }
    }
    // The caller's visit goes on as it was.
    c->type("1\r");
    EXPECT_EQ(c->wait_exit(wait_ms), 50);
    EXPECT_EQ(board.read("DOOR3.BAT"), "echo door 1\n");  // node 3 of a networked board
}

TEST_F(AttachedSysop, F8DisconnectsTheCallerAndTheClientSaysHowTheVisitEnded) {
    auto c = caller_at_menu();
    fixtures::pty_console s(attach());
    ASSERT_TRUE(attached(s)) << s.screen_text();
    s.type(key::f8);
    EXPECT_EQ(c->wait_exit(wait_ms), 50);
    EXPECT_EQ(s.wait_exit(wait_ms), 0);
    EXPECT_TRUE(shows(s, "The visit on node 3 ended with exit code 50.")) << s.screen_text();
    EXPECT_EQ(s.mode_now(), s.original_mode());
    EXPECT_EQ(board.read("pcb/CALLER3").substr(0, 64),
              log_entry("Automatic Disconnect Completed!"));
    caller::pcbsys_rec p = board.written_pcbsys();  // written back logged off
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p) + 9, 119), std::string(119, ' '));
    EXPECT_FALSE(board.exists("run/node3.sock"));
}

TEST_F(AttachedSysop, SecondTerminalWatchesUntilTheTypistDetaches) {
    auto c = caller_at_menu();
    fixtures::pty_console first(attach());
    ASSERT_TRUE(attached(first)) << first.screen_text();
    fixtures::pty_console second(attach());
    ASSERT_TRUE(attached(second)) << second.screen_text();
    EXPECT_TRUE(second.wait_for_text(25, 67, " Watching only", wait_ms)) << second.screen_text();
    EXPECT_EQ(first.text_at(25, 67, 13), " (Home)=Help ");

    // The watcher's keys go nowhere: not to the caller's prompt, not to chat.
    second.type("9\r");
    second.type(key::f10);
    both_until(*c, second, [] { return false; });
    EXPECT_FALSE(caller_received(*c, "Door 9")) << c->screen().screen_text();
    EXPECT_FALSE(caller_received(*c, "CHAT")) << c->screen().screen_text();

    first.type(detach);
    EXPECT_EQ(first.wait_exit(wait_ms), 0);
    EXPECT_TRUE(second.wait_for_text(25, 67, " (Home)=Help ", wait_ms)) << second.screen_text();
    second.type(key::f10);
    EXPECT_TRUE(both_until(*c, second, [&] { return caller_received(*c, "Sysop CHAT active at"); }))
        << c->screen().screen_text();
    second.type("\x1b");
    second.type(detach);
    EXPECT_EQ(second.wait_exit(wait_ms), 0);
    c->type("Q\r");
    EXPECT_EQ(c->wait_exit(wait_ms), 50);
}

TEST_F(AttachedSysop, LocalConsoleKeepsWorkingAlongside) {
    fixtures::socket_caller c(visit(), false);  // with its console on a pty
    ASSERT_TRUE(c.caller_sees("Enter the Door to open", wait_ms)) << c.screen().screen_text();
    fixtures::pty_console s(attach());
    ASSERT_TRUE(attached(s)) << s.screen_text();
    auto console_shows = [&](std::string_view text) {
        return c.console().screen_text().find(text) != std::string::npos;
    };
    c.console_type(key::home);  // the legend, on both
    EXPECT_TRUE(both_until(c, s, [&] { return console_shows("F2=Lkout") && shows(s, "F2=Lkout"); }))
        << s.screen_text();
    s.type(key::pg_dn);  // the caller's record, on both
    EXPECT_TRUE(both_until(c, s, [&] {
        return console_shows("P/W: ******") && shows(s, "P/W: ******");
    })) << c.console().screen_text();
    s.type(detach);
    EXPECT_EQ(s.wait_exit(wait_ms), 0);
    c.type("Q\r");
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
}

// The attached terminal is drawn for its size as the console is, and again when resized;
// the screen keeps its rows.
TEST_F(AttachedSysop, SmallOrResizedTerminalIsDrawnForItsSize) {
    auto c = caller_at_menu();
    fixtures::pty_console s(attach(), 20, 60);
    EXPECT_TRUE(s.wait_until(
        [&] {
            return s.row_text(18) == "The console needs 80x25; this terminal is 60x20" &&
                   s.text_at(19, 1, 18) == "3 (2400E) JOHN DOE" && s.row_text(1) == "the menu";
        },
        wait_ms))
        << s.screen_text();
    s.resize(25, 80);
    EXPECT_TRUE(attached(s)) << s.screen_text();
    EXPECT_FALSE(shows(s, "The console needs")) << s.screen_text();
    s.type(detach);
    EXPECT_EQ(s.wait_exit(wait_ms), 0);
    c->type("Q\r");
    EXPECT_EQ(c->wait_exit(wait_ms), 50);
}

TEST_F(AttachedSysop, F5RunsTheShellOnTheAttachedTerminal) {
    board.write("shell.sh",
                "#!/bin/sh\necho \"SHELL ON A TERMINAL: $(test -t 0 && echo yes)\"\nread line\n"
                "echo \"GOT $line\"\nls -l /proc/$$/fd > FDS.TXT\nread done\n");
    ::chmod(board.at("shell.sh").c_str(), 0755);
    auto c = caller_at_menu({{"COMSPEC", board.at("shell.sh")}});
    fixtures::pty_console s(attach());
    ASSERT_TRUE(attached(s)) << s.screen_text();
    s.type(key::f5);
    ASSERT_TRUE(wait_shows(s, "SHELL ON A TERMINAL: yes")) << s.screen_text();
    EXPECT_TRUE(shows(s, "Type EXIT to return to Wicket")) << s.screen_text();
    EXPECT_TRUE(c->caller_sees("Sysop exited to DOS at", wait_ms)) << c->screen().screen_text();
    s.type("typed here\r");
    ASSERT_TRUE(wait_shows(s, "GOT typed here")) << s.screen_text();
    s.type("\r");  // and the shell ends
    // Back from the shell: the whole screen drawn again, the caller told.
    EXPECT_TRUE(both_until(*c, s, [&] {
        return shows(s, "Sysop back from DOS at") && !shows(s, "GOT");
    })) << s.screen_text();
    EXPECT_TRUE(c->caller_sees("Sysop back from DOS at", wait_ms)) << c->screen().screen_text();
    // The shell had its terminal and not the caller's line (a socket, descriptor 3 of the visit).
    EXPECT_EQ(board.read("FDS.TXT").find("socket:"), std::string::npos) << board.read("FDS.TXT");
    s.type(detach);
    EXPECT_EQ(s.wait_exit(wait_ms), 0);
    c->type("1\r");
    EXPECT_EQ(c->wait_exit(wait_ms), 50);
}

TEST_F(AttachedSysop, TerminalThatStopsReadingNeverHoldsUpTheVisit) {
    // A menu of a colour per cell: every showing of it is a screenful of changes.
    std::string menu;
    for (int row = 0; row < 18; ++row) {
        for (int col = 0; col < 79; ++col)
            menu += "\x1b[" + std::to_string(30 + (row + col) % 8) + ";" +
                    std::to_string(40 + (row + 2 * col) % 8) + "m" +
                    static_cast<char>('A' + col % 26);
        menu += "\x1b[0m\r\n";
    }
    board.write("MENU.TXT", menu);
    auto c = caller_at_menu();
    fixtures::pty_console s(attach()), stuck(attach());
    ASSERT_TRUE(attached(s)) << s.screen_text();
    ASSERT_TRUE(attached(stuck)) << stuck.screen_text();
    s.stall();
    stuck.stall();
    // Far more than the terminal and the socket hold, while the terminal reads nothing:
    // the caller is served all along.
    for (int round = 0; round < 40; ++round) {
        c->type(round % 2 ? "\r" : "9\r");
        ASSERT_TRUE(c->caller_sees(
            round % 2 ? "Enter the Door to open" : "Press (Enter) to continue:", wait_ms))
            << round;
        c->wait_until([] { return false; }, 20);  // the screen moves on before the next key
    }
    // A client stuck writing to its terminal still goes when it is told to.
    stuck.send_signal(SIGTERM);
    EXPECT_EQ(stuck.wait_exit(wait_ms), 0);
    // Reading again, the terminal catches up with the screen as it stands: as a terminal
    // attached just now shows it (which only watches, and says so at the end).
    s.resume();
    fixtures::pty_console fresh(attach());
    ASSERT_TRUE(attached(fresh)) << fresh.screen_text();
    auto but_the_end = [](const fixtures::pty_console& t) {
        std::string rows;
        for (int row = 1; row <= 24; ++row) rows += t.row_text(row) + "\n";
        return rows + t.text_at(25, 1, 66);
    };
    EXPECT_TRUE(s.wait_until([&] { return but_the_end(s) == but_the_end(fresh); }, wait_ms))
        << s.screen_text() << "\nfresh:\n"
        << fresh.screen_text();
    c->type("2\r");
    EXPECT_EQ(c->wait_exit(wait_ms), 50);
    EXPECT_EQ(board.read("DOOR3.BAT"), "echo door 2\n");
}

TEST_F(AttachedSysop, ListingWithoutANodeAndTwoVisitsOnOneNode) {
    auto c = caller_at_menu();
    // A second live visit on node 3 is served under a name of its own, and says so.
    auto other = caller_at_menu();
    const std::string log = board.read("pcb/CALLER3");
    EXPECT_NE(log.find("      Node 3 is served by another visit: this is 3-"), std::string::npos)
        << log;
    fixtures::pty_console list(attach({}));
    EXPECT_EQ(list.wait_exit(wait_ms), 0);
    EXPECT_TRUE(shows(list, "Visits served in " + board.at("run") + ":")) << list.screen_text();
    // A minute may turn while the two visits start.
    EXPECT_TRUE(shows(list, "  3          JOHN DOE                     50    60     0:00") ||
                shows(list, "  3          JOHN DOE                     50    59     0:01"))
        << list.screen_text();
    EXPECT_TRUE(shows(list, "  3-")) << list.screen_text();
    EXPECT_TRUE(shows(list, "Attach to one with: portico --attach NODE")) << list.screen_text();
    other->type("Q\r");
    EXPECT_EQ(other->wait_exit(wait_ms), 50);

    // With one visit left, the listing attaches to it.
    fixtures::pty_console s(attach({}));
    EXPECT_TRUE(attached(s)) << s.screen_text();
    s.type(detach);
    EXPECT_EQ(s.wait_exit(wait_ms), 0);
    c->type("Q\r");
    EXPECT_EQ(c->wait_exit(wait_ms), 50);
    fixtures::pty_console none(attach({}));
    EXPECT_EQ(none.wait_exit(wait_ms), 1);
    EXPECT_TRUE(shows(none, "No visit is served in")) << none.screen_text();
}

TEST_F(AttachedSysop, KilledVisitsSocketIsReplacedByTheNextVisit) {
    {
        auto killed = caller_at_menu();
        ASSERT_TRUE(board.exists("run/node3.sock"));
        killed->send_signal(SIGKILL);
        killed->wait_exit(wait_ms);
    }
    ASSERT_TRUE(board.exists("run/node3.sock"));  // left behind
    std::remove(board.at("pcb/CALLER3").c_str());
    auto c = caller_at_menu();
    fixtures::pty_console s(attach());
    EXPECT_TRUE(attached(s)) << s.screen_text();
    EXPECT_EQ(board.read("pcb/CALLER3").find("served by another visit"), std::string::npos);
    s.type(detach);
    EXPECT_EQ(s.wait_exit(wait_ms), 0);
    c->type("Q\r");
    EXPECT_EQ(c->wait_exit(wait_ms), 50);
}

TEST_F(AttachedSysop, AnotherUsersTerminalIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the client as another user";
    auto c = caller_at_menu();
    struct stat run {};
    ASSERT_EQ(::stat(board.at("run").c_str(), &run), 0);
    EXPECT_EQ(run.st_mode & 0777, 0700u);
    struct stat sock {};
    ASSERT_EQ(::stat(board.at("run/node3.sock").c_str(), &sock), 0);
    EXPECT_EQ(sock.st_mode & 0777, 0600u);
    // Through the modes first; then past them, opened up as a careless sysop might: the
    // visit itself refuses whoever is neither its user nor root.
    struct refusal_case {
        bool opened_up;
        std::string said;
    };
    const refusal_case cases[] = {{false, "no visit answers as node 3"},
                                  {true, "Refused: this visit is not your user's"}};
    for (const refusal_case& r : cases) {
        SCOPED_TRACE(r.opened_up);
        if (r.opened_up)
            for (auto [path, mode] : {std::pair{board.path(), 0755},
                                      {board.at("run"), 0777},
                                      {board.at("run/node3.sock"), 0666}})
                ::chmod(path.c_str(), static_cast<mode_t>(mode));
        fixtures::run_options o = attach();
        o.uid = nobody;
        o.cwd = "/";
        o.env["PORTICO_RUN"] = board.at("run");
        fixtures::pty_console s(o);
        EXPECT_EQ(s.wait_exit(wait_ms), 1);
        EXPECT_TRUE(shows(s, r.said)) << s.screen_text();
    }
    c->type("Q\r");
    EXPECT_EQ(c->wait_exit(wait_ms), 50);
}

}  // namespace
