// portico --run-doors as a Linux host runs it: one external program that runs the doors
// the caller opens and shows the menu again after each, over a pty (the caller on
// standard input and output) and a socketpair (COMLINK=fd:3).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "fixtures/pty_console.h"
#include "fixtures/run_program.h"
#include "fixtures/socket_caller.h"
#include "fixtures/test_board.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr std::string_view prompt = "Enter the Door to open";

// A caller on COM1 with level 50 whose call began this minute, on node 1 of the board
// (so the menu writes DOOR1.BAT).
samples::door_sys_caller on_com1(std::string_view port = "COM1:") {
    return {.port = std::string(port),
            .node = "1",
            .name = "JOHN DOE",
            .logon = fixtures::hh_mm(fixtures::minute_now())};
}

// When the file was last written, to the nanosecond.
std::int64_t written_at(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Line n (from 1) of a file of CR LF lines.
std::string line_of(const std::string& text, int n) {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) start = text.find("\r\n", start) + 2;
    return text.substr(start, text.find("\r\n", start) - start);
}

// Where the caller is: on a pty that is the program's standard input and output (a
// remote caller of a host that runs doors on a pty, or the sysop at the console, which
// the pty is as well), or on a socket.
enum class caller_at { pty, console, socket, listen };

class caller_end {
  public:
    caller_end(const fixtures::run_options& o, caller_at where) {
        if (where == caller_at::socket)
            socket_.emplace(o, fixtures::caller_link::socket);
        else if (where == caller_at::listen)
            socket_.emplace(o, fixtures::caller_link::listen);
        else
            pty_.emplace(o);
    }
    fixtures::child_program& program() {
        if (pty_) return *pty_;
        return *socket_;
    }
    std::string screen() const {
        return pty_ ? pty_->screen_text() : socket_->screen().screen_text();
    }
    bool sees(std::string_view text, int timeout_ms = 10000) {
        return program().wait_until([&] { return screen().find(text) != std::string::npos; },
                                    timeout_ms);
    }
    // At a fresh menu prompt: the menu on top, nothing typed yet.
    bool at_menu(int timeout_ms = 10000) {
        return program().wait_until(
            [&] {
                std::string s = screen();
                return s.starts_with("the menu\n") &&
                       s.find("(Q)uit,(G)oodbye?\n") != std::string::npos;
            },
            timeout_ms);
    }
    void type(std::string_view keys) {
        if (pty_)
            pty_->type(keys);
        else
            socket_->type(keys);
    }
    std::optional<fixtures::pty_console> pty_;
    std::optional<fixtures::socket_caller> socket_;
};

class RunDoors : public testing::Test {
  protected:
    void SetUp() override {
        // A door of a host that hands over a descriptor finds it in COMLINK.
        const std::string to_line =
            "case \"$COMLINK\" in fd:*) fd=${COMLINK#fd:}; eval \"exec <&$fd >&$fd\";; esac\n";
        // The door changes the drop file, then waits for the host's hang-up.
        const std::string change_drop_file = "sed -i -e '15s/.*/60\\r/' \"$PORTICO_DROPFILE\"\n";
        board.write_menu(
            {.doors = {
                 {"doors/talk.sh", "",
                  "#!/bin/sh\n" + to_line +
                      "echo 'door one asks your name'\nread name\necho \"$name\" > TALKED\n"},
                 // Not executable, no #!: it runs with /bin/sh; it fails.
                 {"doors/fail.sh", "", to_line + ": > FAIL_RAN\nexit 3\n"},
                 {"doors/locked.sh", " 0 100", ": > LOCKED_RAN\n"},
                 {"doors/wait.sh", "", change_drop_file + ": > WAITING\nsleep 30\n"},
                 {"doors/deaf.sh", "",
                  "trap '' HUP TERM\n" + change_drop_file + ": > WAITING\nsleep 30\n"},
                 // Until the clock's next minute has begun.
                 {"doors/minute.sh", "",
                  ": > MINUTE_BEGAN\ns=$(date +%S)\nsleep $((61 - ${s#0}))\n"},
             }});
        ::chmod(board.at("doors/talk.sh").c_str(), 0755);
        board.write_door_sys(on_com1());
    }
    fixtures::run_options run_doors(bool pty) const {
        std::map<std::string, std::string> env = {{"PORTICO_IDLE", ""}};
        if (pty) env["LOCALCON"] = "";
        return board.start({"--run-doors", "PORTICO.CFG", "DOOR.SYS"}, env);
    }

    fixtures::test_board board;
};

TEST_F(RunDoors, DoorsRunAndTheMenuComesBackUntilTheCallerQuits) {
    // A caller accepted on a listen: line is handed to the door as its standard input and
    // output, blocking.
    for (caller_at where :
         {caller_at::pty, caller_at::console, caller_at::socket, caller_at::listen}) {
        const bool pty = where == caller_at::pty || where == caller_at::console;
        SCOPED_TRACE(where == caller_at::pty       ? "pty"
                     : where == caller_at::console ? "console"
                     : where == caller_at::socket  ? "socketpair"
                                                   : "listen");
        board.write("DOOR1.BAT", ": > STALE_RAN\n");  // an earlier caller's door
        for (const char* marker : {"STALE_RAN", "FAIL_RAN", "LOCKED_RAN", "TALKED"})
            std::remove(board.at(marker).c_str());
        board.write_door_sys(on_com1(where == caller_at::console ? "COM0:" : "COM1:"));
        caller_end caller(run_doors(pty), where);
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        caller.type("1\r");
        ASSERT_TRUE(caller.sees("door one asks your name")) << caller.screen();
        caller.type(pty ? "Ann\r" : "Ann\n");  // a terminal's Enter, a netcat caller's
        ASSERT_TRUE(caller.program().wait_until([&] { return board.exists("TALKED"); }, 10000));
        EXPECT_EQ(board.read("TALKED"), "Ann\n");
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        EXPECT_FALSE(board.exists("DOOR1.BAT"));  // run, then removed
        caller.type("2\r");  // a door that fails brings the caller back as well
        ASSERT_TRUE(caller.program().wait_until([&] { return board.exists("FAIL_RAN"); }, 10000));
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        caller.type("3\r");
        ASSERT_TRUE(caller.sees("Insufficent security to open door")) << caller.screen();
        caller.type("\r");
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        caller.type("Q\r");
        EXPECT_EQ(caller.program().wait_exit(10000), 50) << caller.screen();
        EXPECT_FALSE(board.exists("DOOR1.BAT"));
        EXPECT_FALSE(board.exists("STALE_RAN"));
        EXPECT_FALSE(board.exists("LOCKED_RAN"));
        if (pty) {
            EXPECT_EQ(caller.pty_->mode_now(), caller.pty_->original_mode());
        }
    }
}

TEST_F(RunDoors, HangUpWhileADoorRunsEndsTheDoorAndTheVisitInTime) {
    for (std::string_view door : {"4", "5"}) {
        SCOPED_TRACE(door == "4" ? "a door that a hang-up ends" : "a door that ignores it");
        std::remove(board.at("WAITING").c_str());
        board.write_door_sys(on_com1());
        caller_end caller(run_doors(false), caller_at::socket);
        ASSERT_TRUE(caller.at_menu()) << testing::PrintToString(caller.screen());
        caller.type(std::string(door) + "\r");
        ASSERT_TRUE(caller.program().wait_until([&] { return board.exists("WAITING"); }, 10000));
        const std::int64_t door_wrote = written_at(board.at("DOOR.SYS"));
        clock_type::time_point hung_up = clock_type::now();
        caller.program().send_signal(SIGHUP);
        int code = caller.program().wait_exit(10000);
        EXPECT_LT(clock_type::now() - hung_up, std::chrono::seconds(5));
        // The drop file as the door left it, read again and written back: the door's
        // level is the exit code.
        EXPECT_EQ(code, 60);
        EXPECT_GT(written_at(board.at("DOOR.SYS")), door_wrote);
        EXPECT_EQ(line_of(board.read("DOOR.SYS"), 15), "60");
        EXPECT_FALSE(board.exists("DOOR1.BAT"));
    }
}

// Whether the process is there and not a zombie.
bool alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t state = text.rfind(") ");
    return state != std::string::npos && text.at(state + 2) != 'Z';
}

// The terminal the door was given hangs up (the caller at the console closes it) while a
// shell that started Portico leads the terminal's session: the kernel tells the door's
// process group and the shell, not Portico, which ends the visit all the same.
TEST_F(RunDoors, TerminalThatHangsUpWhileADoorRunsEndsTheVisit) {
    board.write_door_sys(on_com1("COM0:"));
    fixtures::run_options in_shell = run_doors(true);
    in_shell.args.insert(in_shell.args.begin(),
                         {"-c", "\"$0\" \"$@\"; code=$?; exit $code", fixtures::portico_binary()});
    in_shell.binary = "/bin/sh";
    caller_end caller(in_shell, caller_at::console);
    ASSERT_TRUE(caller.at_menu()) << caller.screen();
    caller.type("4\r");
    ASSERT_TRUE(caller.program().wait_until([&] { return board.exists("WAITING"); }, 10000));
    const pid_t shell = caller.program().pid();
    std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                           "/children");
    pid_t portico = 0;
    ASSERT_TRUE(children >> portico);
    const std::int64_t door_wrote = written_at(board.at("DOOR.SYS"));
    caller.pty_->hang_up();
    const bool ended = caller.program().wait_until([&] { return !alive(portico); }, 5000);
    if (!ended) ::kill(portico, SIGKILL);
    ASSERT_TRUE(ended);
    EXPECT_GT(written_at(board.at("DOOR.SYS")), door_wrote);
    EXPECT_EQ(line_of(board.read("DOOR.SYS"), 15), "60");
    EXPECT_FALSE(board.exists("DOOR1.BAT"));
}

// "(U used, L left)" of the last prompt on the screen.
std::pair<int, int> used_and_left(const std::string& screen) {
    std::size_t open = screen.rfind('(', screen.rfind(" left) "));
    auto number = [&](std::size_t from) {
        int n = 0;
        for (std::size_t i = from;
             i < screen.size() && (std::isdigit(screen[i]) || screen[i] == ','); ++i)
            if (screen[i] != ',') n = n * 10 + (screen[i] - '0');
        return n;
    };
    return {number(open + 1), number(screen.find(" used, ", open) + 7)};
}

TEST_F(RunDoors, MinutesTheDoorUsedAreGoneAtTheNextMenu) {
    caller_end caller(run_doors(false), caller_at::socket);
    ASSERT_TRUE(caller.at_menu()) << caller.screen();
    auto [used, left] = used_and_left(caller.screen());
    caller.type("6\r");  // the door runs into the next minute
    ASSERT_TRUE(caller.program().wait_until([&] { return board.exists("MINUTE_BEGAN"); }, 10000));
    ASSERT_TRUE(caller.at_menu(70000)) << caller.screen();
    auto [used_after, left_after] = used_and_left(caller.screen());
    EXPECT_LT(left_after, left);
    // The time allowed stays what it was: the door's minutes count as used.
    EXPECT_EQ(used_after + left_after, used + left) << caller.screen();
    caller.type("Q\r");
    EXPECT_EQ(caller.program().wait_exit(10000), 50);
}

}  // namespace
