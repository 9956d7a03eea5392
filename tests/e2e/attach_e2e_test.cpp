// A sysop at a node from another terminal: a remote caller at the menu on a socketpair,
// the visit with no console of its own (LOCALCON=none), and `portico --attach` on a pty,
// its screen read through an independent terminal emulator.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/fake_visit.h"
#include "fixtures/other_user.h"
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
    // A message, perhaps wrapped at the terminal's edge.
    static bool says(const fixtures::pty_console& c, std::string_view text) {
        std::string joined = c.screen_text();
        std::erase(joined, '\n');
        return joined.find(text) != std::string::npos;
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
            // The rows that hold the cursor: the prompt, the screen's row 23, last of them.
            return s.row_text(18) == "The console needs 80x25; this terminal is 60x20" &&
                   s.text_at(19, 1, 18) == "3 (2400E) JOHN DOE" &&
                   s.row_text(17).find("Enter the Door") != std::string::npos;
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
    board.write("MENU.TXT", fixtures::colour_per_cell_screen());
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
    const refusal_case cases[] = {
        {false, "the run directory " + board.at("run") + " cannot be looked at"},
        {true, "Refused: this visit is not your user's"}};
    for (const refusal_case& r : cases) {
        SCOPED_TRACE(r.opened_up);
        if (r.opened_up)
            for (auto [path, mode] : {std::pair{board.path(), 0755},
                                      {board.at("run"), 0755},
                                      {board.at("run/node3.sock"), 0666}})
                ::chmod(path.c_str(), static_cast<mode_t>(mode));
        fixtures::run_options o = attach();
        o.uid = nobody;
        o.cwd = "/";
        o.env["PORTICO_RUN"] = board.at("run");
        fixtures::pty_console s(o);
        EXPECT_EQ(s.wait_exit(wait_ms), 1);
        EXPECT_TRUE(says(s, r.said)) << s.screen_text();
    }
    c->type("Q\r");
    EXPECT_EQ(c->wait_exit(wait_ms), 50);
}

// A visit whose queue of connections is full (8 clients that it has not taken yet) is
// listed as busy and refused as such, and neither client waits for ever.
TEST_F(AttachedSysop, BusyVisitIsListedAndRefusedWithoutAWaitForEver) {
    ::mkdir(board.at("run").c_str(), 0700);
    const std::string path = board.at("run/node9.sock");
    const int busy = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(::bind(busy, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(busy, 0), 0);
    std::vector<int> waiting;
    for (int i = 0; i < 16; ++i) {
        waiting.push_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
        if (::connect(waiting.back(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) break;
    }
    // The only visit listed is attached to next: refused as busy too.
    fixtures::pty_console list(attach({}));
    EXPECT_EQ(list.wait_exit(wait_ms), 1) << list.screen_text();
    EXPECT_TRUE(shows(list, "  9          (busy: not answering)")) << list.screen_text();
    EXPECT_TRUE(shows(list, "too many terminals wait for node 9")) << list.screen_text();
    for (int fd : waiting) ::close(fd);
    ::close(busy);
}

// With --run-doors the door's screen is the visit's: an attached sysop watches it, the
// listing names the door, and what the typist types goes to the door, never to the menu
// after it.
TEST_F(AttachedSysop, TheDoorIsWatchedAndTheTypistTypesIntoIt) {
    board.write_menu({.access = "INTERRUPT",
                      .doors = {{"doors/ask.sh", "",
                                 "echo 'the door asks'\nread answer\necho \"$answer\" > ANSWER\n"
                                 "echo 'the door is done'\nsleep 2\n"}}});
    fixtures::run_options o = visit({{"LOCALCON", "none"}});
    o.args.insert(o.args.begin(), "--run-doors");
    fixtures::socket_caller c(o, false);
    ASSERT_TRUE(c.caller_sees("Enter the Door to open", wait_ms)) << c.screen().screen_text();
    fixtures::pty_console s(attach());
    ASSERT_TRUE(attached(s)) << s.screen_text();
    c.type("1\r");
    ASSERT_TRUE(both_until(c, s, [&] { return shows(s, "the door asks"); })) << s.screen_text();
    EXPECT_TRUE(caller_received(c, "the door asks")) << c.screen().screen_text();

    // The listing, answered while the door runs, names it; then it watches.
    fixtures::pty_console list(attach({}));
    EXPECT_TRUE(list.wait_until([&] { return shows(list, "doors/ask.sh"); }, wait_ms))
        << list.screen_text();
    EXPECT_TRUE(shows(list, "Door")) << list.screen_text();
    list.type(detach);
    EXPECT_EQ(list.wait_exit(wait_ms), 0);

    // The sysop's keys act during the door: five minutes more, a chat.
    s.type(key::up);
    s.type(key::f10);
    ASSERT_TRUE(both_until(c, s, [&] { return caller_received(c, "Sysop CHAT active at"); }))
        << c.screen().screen_text();
    s.type("\x1b");
    ASSERT_TRUE(both_until(c, s, [&] { return caller_received(c, "Sysop CHAT ended at"); }))
        << c.screen().screen_text();
    s.type("from the sysop\r");
    ASSERT_TRUE(both_until(c, s, [&] { return board.exists("ANSWER"); }));
    EXPECT_EQ(board.read("ANSWER"), "from the sysop\n");
    ASSERT_TRUE(both_until(c, s, [&] { return shows(s, "the door is done"); })) << s.screen_text();
    s.type("2\r");  // typed for a door that reads no more: gone with it
    ASSERT_TRUE(both_until(c, s, [&] {
        return c.screen().screen_text().find("(Q)uit,(G)oodbye?") != std::string::npos &&
               c.screen().screen_text().find("the door asks") == std::string::npos;
    })) << c.screen().screen_text();
    for (int i = 0; i < 25; ++i) c.wait_until([] { return false; }, 20);
    const std::string menu = c.screen().screen_text();
    EXPECT_EQ(menu.find("(Q)uit,(G)oodbye? 2"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("not found"), std::string::npos) << menu;
    EXPECT_TRUE(menu.find(" 65 left)") != std::string::npos ||
                menu.find(" 64 left)") != std::string::npos)
        << menu;

    // F8 in a door disconnects the caller as at the menu.
    c.type("1\r");
    ASSERT_TRUE(both_until(c, s, [&] { return shows(s, "the door asks"); })) << s.screen_text();
    s.type(key::f8);
    EXPECT_EQ(c.wait_exit(wait_ms), 50);
    EXPECT_NE(board.read("pcb/CALLER3").find(log_entry("Automatic Disconnect Completed!")),
              std::string::npos);
}

// Names in the run directory are the directory's, whoever made them: shown, never obeyed.
TEST_F(AttachedSysop, ListingShowsControlsInANameEscaped) {
    ASSERT_EQ(::mkdir(board.at("run").c_str(), 0700), 0);
    // Two visits that never answer (busy), so that the listing attaches to neither.
    std::vector<int> listening;
    for (std::string label : {"7", "\x1b]0;X\x07\x1b[2J"}) {
        const std::string path = board.at("run/node" + label + ".sock");
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(fd, 8), 0);
        listening.push_back(fd);
    }
    fixtures::pty_console list(attach({}));
    EXPECT_EQ(list.wait_exit(wait_ms), 0);
    EXPECT_TRUE(shows(list, "  7          (busy: not answering)")) << list.screen_text();
    EXPECT_TRUE(shows(list, "  \\x1b]0;X\\x07\\x1b[2J (busy: not answering)"))
        << list.screen_text();
    EXPECT_TRUE(shows(list, "Visits served in ")) << list.screen_text();  // not cleared
    for (int fd : listening) ::close(fd);
}

// Two users on one machine: the other one sets traps for the sysop's terminal (a run
// directory of its own, one it can write to, a fake visit) and for the visit's socket.
class AttachedSysopBesideAnotherUser : public AttachedSysop {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user (useradd)";
        AttachedSysop::SetUp();
        other = std::make_unique<fixtures::other_user>();
        ::chmod(board.path().c_str(), 0755);  // the other user reaches the directories in it
    }

    // The run directory anew: mode, owned by the other user or by root.
    void make_dir(const std::string& dir, mode_t mode, bool others) const {
        std::filesystem::remove_all(dir);
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(dir.c_str(), mode), 0);
        if (others) {
            ASSERT_EQ(::chown(dir.c_str(), other->uid(), other->gid()), 0);
        }
    }
    std::string user_number() const { return std::to_string(other->uid()); }

    std::unique_ptr<fixtures::other_user> other;
};

TEST_F(AttachedSysopBesideAnotherUser, ClientGivesAFakeVisitNothingAndShowsNothingOfIt) {
    const std::string dir = board.at("trap"), sock = dir + "/node3.sock";
    struct trap_case {
        std::string name;
        mode_t mode;
        bool others_dir;     // the directory is the other user's
        bool bound_by_root;  // the socket is root's, the visit answering on it is not
        std::string attach_says, list_says;
    };
    const trap_case cases[] = {
        {"the other user's directory, open to all", 0777, true, false,
         "refused: the run directory " + dir + " belongs to user " + user_number(),
         "refused: the run directory " + dir + " belongs to user " + user_number()},
        {"root's directory that anyone can write to", 0777, false, false,
         "refused: the run directory " + dir + " can be written by others",
         "refused: the run directory " + dir + " can be written by others"},
        {"root's sticky directory, the other user's socket", 01777, false, false,
         "refused: " + sock + " belongs to user " + user_number(),
         "No visit is served in " + dir + "."},
        {"root's own directory and socket, the other user's visit", 0700, false, true,
         "refused: " + sock + " is served by user " + user_number(),
         "No visit is served in " + dir + "."},
    };
    for (const trap_case& t : cases) {
        SCOPED_TRACE(t.name);
        make_dir(dir, t.mode, t.others_dir);
        fixtures::fake_visit fake(sock, other->uid(), other->gid(), t.bound_by_root);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"3"}, {}}) {
            SCOPED_TRACE(args.empty() ? "listing" : "attaching");
            fixtures::run_options o = attach(args);
            o.env["PORTICO_RUN"] = dir;
            fixtures::pty_console s(o);
            s.type("sudo -s\rsecret\r");  // the sysop types at once
            EXPECT_EQ(s.wait_exit(wait_ms), 1);
            EXPECT_TRUE(says(s, args.empty() ? t.list_says : t.attach_says)) << s.screen_text();
            EXPECT_FALSE(shows(s, fake.shown)) << s.screen_text();
        }
        EXPECT_EQ(fake.received(), "");
        // Only a socket that passed every other check was connected to, and then let go.
        EXPECT_EQ(fake.connections(), t.bound_by_root ? 2 : 0);
    }
}

TEST_F(AttachedSysopBesideAnotherUser, VisitServesOnlyWhereNobodyElseCanTakeItsSocket) {
    const std::string dir = board.at("shared");
    struct dir_case {
        std::string name;
        mode_t mode;
        bool others_dir;
        std::string logged;  // empty: served
    };
    const dir_case cases[] = {
        {"the other user's directory, open to all", 0777, true,
         "Console not served: the run directory belongs to user " + user_number() + ": " + dir},
        {"root's directory that anyone can write to", 0777, false,
         "Console not served: the run directory can be written by others: " + dir},
        {"root's sticky directory", 01777, false, ""},
    };
    for (const dir_case& d : cases) {
        SCOPED_TRACE(d.name);
        make_dir(dir, d.mode, d.others_dir);
        std::remove(board.at("pcb/CALLER3").c_str());
        auto c = caller_at_menu({{"PORTICO_RUN", dir}});
        const std::string log = board.read("pcb/CALLER3");
        if (d.logged.empty()) {
            EXPECT_EQ(log.find("Console not served"), std::string::npos) << log;
            struct stat st {};
            ASSERT_EQ(::lstat((dir + "/node3.sock").c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            fixtures::run_options o = attach();
            o.env["PORTICO_RUN"] = dir;
            fixtures::pty_console s(o);
            EXPECT_TRUE(attached(s)) << s.screen_text();
            s.type(detach);
            EXPECT_EQ(s.wait_exit(wait_ms), 0);
        } else {
            EXPECT_NE(log.find(log_entry(d.logged).substr(0, 6 + d.logged.size())),
                      std::string::npos)
                << log;
            EXPECT_TRUE(std::filesystem::is_empty(dir));
        }
        c->type("Q\r");
        EXPECT_EQ(c->wait_exit(wait_ms), 50);
    }
    // In the sticky directory the other user's socket on the node's name is left alone
    // (and told nothing): the visit serves one of its own beside it.
    fixtures::fake_visit fake(dir + "/node3.sock", other->uid(), other->gid());
    std::remove(board.at("pcb/CALLER3").c_str());
    auto c = caller_at_menu({{"PORTICO_RUN", dir}});
    const std::string log = board.read("pcb/CALLER3");
    EXPECT_NE(log.find("Node 3 is served by another visit: this is 3-"), std::string::npos) << log;
    struct stat st {};
    ASSERT_EQ(::lstat((dir + "/node3.sock").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, other->uid());
    c->type("Q\r");
    EXPECT_EQ(c->wait_exit(wait_ms), 50);
    EXPECT_EQ(fake.received(), "");
}

}  // namespace
