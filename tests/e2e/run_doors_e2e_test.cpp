// portico --run-doors as a Linux host runs it: one external program that runs the doors
// the caller opens and shows the menu again after each, over a pty (the caller on
// standard input and output) and a socketpair (COMLINK=fd:3).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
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
// door32: the socket at the handle a DOOR32.SYS names, speaking telnet.
enum class caller_at { pty, console, socket, listen, door32 };

class caller_end {
  public:
    caller_end(const fixtures::run_options& o, caller_at where) {
        if (where == caller_at::socket)
            socket_.emplace(o, fixtures::caller_link::socket);
        else if (where == caller_at::listen)
            socket_.emplace(o, fixtures::caller_link::listen);
        else if (where == caller_at::door32)
            socket_.emplace(o, fixtures::caller_link::drop_file_telnet_socket);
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
        // The door changes the drop file, then waits for the host's hang-up.
        const std::string change_drop_file = "sed -i -e '15s/.*/60\\r/' \"$PORTICO_DROPFILE\"\n";
        board.write_menu(
            {.doors = {
                 {"doors/talk.sh", "",
                  "#!/bin/sh\n"
                  "echo 'door one asks your name'\nread name\necho \"$name\" > TALKED\n"},
                 // Not executable, no #!: it runs with /bin/sh; it fails.
                 {"doors/fail.sh", "", ": > FAIL_RAN\nexit 3\n"},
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

namespace {

// A door's terminal is the program's, relayed to whatever line the caller is on.
class DoorRelay : public testing::Test {
  protected:
    void SetUp() override {
        board.write_menu();
        board.write_door_sys(on_com1());
    }
    fixtures::run_options run_doors(std::string_view drop_file = "DOOR.SYS",
                                    std::map<std::string, std::string> env = {}) const {
        env.emplace("PORTICO_IDLE", "");
        return board.start({"--run-doors", "PORTICO.CFG", std::string(drop_file)}, env);
    }
    // The same on a clock that starts at `start` (HH:MM:SS of 2027-01-01) and runs ten
    // times as fast, for the program and its doors alike (faketime's library preloaded).
    fixtures::run_options fast_clock(fixtures::run_options o, std::string_view start) const {
        return fixtures::on_fast_clock(std::move(o), 10, "@2027-01-01 " + std::string(start));
    }
    fixtures::test_board board;
};

using fixtures::joined;
using fixtures::lines;

bool alive_pid(const std::string& pid_text) {
    return !pid_text.empty() && alive(std::stoi(pid_text));
}

// Opens door 1, whose first words are "in the door", and waits until the menu is back.
bool door_and_back(caller_end& caller) {
    caller.type("1\r");
    return caller.sees("in the door") &&
           caller.program().wait_until(
               [&] {
                   return caller.at_menu(0) &&
                          caller.screen().find("in the door") == std::string::npos;
               },
               20000);
}

TEST_F(DoorRelay, QuestionAndAnswerOnEveryLine) {
    // The door asks with CP437 box characters, or UTF-8 ones when it says it speaks it.
    const std::string ask =
        "#!/bin/sh\nprintf 'the door asks \\315\\315\\n'\nread answer\n"
        "printf '%s' \"$answer\" > ANSWER\ncp \"$PORTICO_DROPFILE\" GIVEN\n"
        "stty size > SIZE\necho \"door heard $answer\"\n";
    std::string ask_utf8 = ask;
    ask_utf8.replace(ask_utf8.find("\\315\\315"), 8, "\\342\\225\\220");
    board.write_menu({.doors = {{"doors/ask.sh", "", ask},
                                {"doors/ask8.sh", " 0 0 PORTICO_DOOR_CHARSET=utf8", ask_utf8}}});
    for (const char* d : {"doors/ask.sh", "doors/ask8.sh"}) ::chmod(board.at(d).c_str(), 0755);
    lines door32 = samples::door32_sys();
    door32[10] = "1";  // node 1
    board.write("DOOR32.SYS", joined(door32));
    struct line_case {
        const char* what;
        caller_at where;
        std::string_view drop_file, charset, door, typed, answer, box;
    };
    const line_case cases[] = {
        {"a pty", caller_at::pty, "DOOR.SYS", "", "1", "Ann\r", "Ann", ""},
        {"a DOOR32.SYS socket handle", caller_at::door32, "DOOR32.SYS", "", "1", "Ann\r", "Ann",
         "\xCD\xCD"},
        {"listen: telnet", caller_at::listen, "DOOR.SYS", "cp437", "1", "Ann\r\n", "Ann",
         "\xCD\xCD"},
        {"a utf8 caller", caller_at::socket, "DOOR.SYS", "utf8", "1", "Ann\u00e9\r", "Ann\x82",
         "\u2550\u2550"},
        {"a utf8 door, a CP437 caller", caller_at::socket, "DOOR.SYS", "cp437", "2", "Ann\x82\r",
         "Ann\u00e9", "\xCD"},
        {"a utf8 door, a utf8 caller", caller_at::socket, "DOOR.SYS", "utf8", "2", "Ann\u00e9\r",
         "Ann\u00e9", "\u2550"},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : {"ANSWER", "GIVEN", "SIZE"}) std::remove(board.at(f).c_str());
        std::map<std::string, std::string> env = {{"PORTICO_CHARSET", std::string(c.charset)}};
        if (c.where == caller_at::pty) env["LOCALCON"] = "";
        caller_end caller(run_doors(c.drop_file, env), c.where);
        ASSERT_TRUE(caller.sees(prompt)) << caller.screen();
        caller.type(std::string(c.door) + "\r");
        ASSERT_TRUE(caller.sees("the door asks")) << caller.screen();
        caller.type(c.typed);
        ASSERT_TRUE(caller.sees("door heard Ann")) << caller.screen();
        EXPECT_EQ(board.read("ANSWER"), c.answer);
        EXPECT_EQ(board.read("SIZE"), "25 80\n");
        if (caller.socket_ && !c.box.empty()) {
            EXPECT_NE(caller.socket_->received().find(std::string(c.box) + "\r\n"),
                      std::string::npos);
        }
        if (c.where == caller_at::door32) {
            // The door's own copy: its line is its terminal, the minutes those of now.
            const std::string given = board.read("GIVEN");
            EXPECT_EQ(line_of(given, 1), "1");
            EXPECT_EQ(line_of(given, 2), "0");
            EXPECT_TRUE(line_of(given, 9) == "45" || line_of(given, 9) == "44") << given;
            EXPECT_EQ(board.read("DOOR32.SYS"), joined(door32));  // the host's: never
        }
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        caller.type("Q\r");
        EXPECT_EQ(caller.program().wait_exit(10000), 50);
        EXPECT_FALSE(board.exists("node1")) << "the door's directory is left behind";
        if (caller.pty_) {
            EXPECT_EQ(caller.pty_->mode_now(), caller.pty_->original_mode());
        }
    }
}

TEST_F(DoorRelay, TimeRunsOutInsideTheDoorWhichEndsEvenIfDeaf) {
    board.write_menu({.doors = {{"doors/deaf.sh", "",
                                 "trap '' HUP TERM\necho $$ > DOOR_PID\necho 'in the door'\n"
                                 "while :; do sleep 1; done\n"}}});
    struct end_case {
        const char* what;
        int minutes;
        const char* idle;
        const char* warning;
        const char* said;
    };
    const end_case cases[] = {
        {"the caller's time", 1, "", "Warning: Automatic disconnect in (0) minutes!",
         "Time Limit Exceeded!"},
        {"the keyboard time-out", 60, "1", "", "Keyboard Time Expired!"},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.what);
        board.write_door_sys(
            {.port = "COM1:", .node = "1", .name = "JOHN DOE", .minutes = c.minutes});
        fixtures::run_options o = fast_clock(run_doors(), "12:00:30");
        o.env["PORTICO_IDLE"] = c.idle;
        caller_end caller(o, caller_at::socket);
        ASSERT_TRUE(caller.sees(prompt)) << caller.screen();
        caller.type("1\r");
        ASSERT_TRUE(caller.sees("in the door")) << caller.screen();
        ASSERT_TRUE(caller.sees(c.said, 30000)) << caller.screen();
        EXPECT_EQ(caller.program().wait_exit(10000), 50) << caller.screen();
        const std::string screen = caller.screen();
        EXPECT_NE(screen.find(c.warning), std::string::npos) << screen;
        EXPECT_LT(screen.find("in the door"), screen.find(c.said)) << screen;
        // Written back: the minutes of the end.
        const int left = std::stoi(line_of(board.read("DOOR.SYS"), 19));
        EXPECT_LT(left, c.minutes);
        EXPECT_GE(left, 0);
        EXPECT_FALSE(alive_pid(board.read("DOOR_PID")));
    }
}

// "(U used, L left)" of the last prompt on the screen, its minutes left.
int left_at_prompt(const std::string& screen) { return used_and_left(screen).second; }

TEST_F(DoorRelay, MenuMinutesAndDoorMinutesAreChargedOnce) {
    // A DOOR32.SYS caller, whose file no host reads back: a minute at the menu, then one in
    // each of two doors.
    board.write_menu({.doors = {{"doors/minute.sh", "",
                                 "echo 'in the door'\nsed -n 9p \"$PORTICO_DROPFILE\" >> GIVEN\n"
                                 "sleep 61\n"}}});
    lines door32 = samples::door32_sys();
    door32[0] = "0";
    door32[8] = "546";
    door32[10] = "1";
    board.write("DOOR32.SYS", joined(door32));
    caller_end caller(fast_clock(run_doors("DOOR32.SYS"), "12:00:05"), caller_at::socket);
    ASSERT_TRUE(caller.at_menu()) << caller.screen();
    EXPECT_EQ(left_at_prompt(caller.screen()), 546);
    caller.program().wait_until([] { return false; }, 7000);  // 70 s of the caller's clock
    for (int door = 1; door <= 2; ++door) ASSERT_TRUE(door_and_back(caller)) << caller.screen();
    EXPECT_EQ(board.read("GIVEN"), "545\r\n544\r\n");
    EXPECT_EQ(left_at_prompt(caller.screen()), 543) << caller.screen();
    caller.type("Q\r");
    EXPECT_EQ(caller.program().wait_exit(10000), 50);
}

TEST_F(DoorRelay, DoorThatWritesItsMinutesBackCostsThemOnce) {
    // As a door built on the toolkit does at its end: the minutes left then, in the file.
    board.write_menu(
        {.doors = {
             {"doors/writes.sh", "",
              "echo 'in the door'\nsleep 65\nv=$(sed -n 19p \"$PORTICO_DROPFILE\" | tr -d '\\r')\n"
              "sed -i \"19s/.*/$((v - 1))\\r/\" \"$PORTICO_DROPFILE\"\n"}}});
    board.write_door_sys(on_com1());
    caller_end caller(fast_clock(run_doors(), "12:00:05"), caller_at::socket);
    ASSERT_TRUE(caller.at_menu()) << caller.screen();
    const int left = left_at_prompt(caller.screen());
    ASSERT_TRUE(door_and_back(caller)) << caller.screen();
    EXPECT_EQ(left_at_prompt(caller.screen()), left - 1) << caller.screen();
    caller.type("Q\r");
    EXPECT_EQ(caller.program().wait_exit(10000), 50);
}

TEST_F(DoorRelay, WhatADoorLeavesBehindHasNeitherTheLineNorItsModes) {
    // A reader in the background that outlives the door, one in a session of its own,
    // and the terminal left without echo.
    board.write_menu(
        {.doors = {{"doors/leave.sh", "",
                    "(trap '' HUP; while read line; do echo \"$line\" >> STOLEN; done) &\n"
                    "setsid sleep 300 & echo $! > SETSID_PID\n"
                    "stty -echo -icanon\necho 'left behind'\n"}}});
    for (caller_at where : {caller_at::pty, caller_at::socket}) {
        SCOPED_TRACE(where == caller_at::pty ? "pty" : "socket");
        for (const char* f : {"STOLEN", "SETSID_PID"}) std::remove(board.at(f).c_str());
        std::map<std::string, std::string> env;
        if (where == caller_at::pty) env["LOCALCON"] = "";
        caller_end caller(run_doors("DOOR.SYS", env), where);
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        caller.type("1\r");
        ASSERT_TRUE(caller.sees("left behind")) << caller.screen();
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        caller.type("secretpassword");
        EXPECT_TRUE(caller.sees("(Q)uit,(G)oodbye? secretpassword")) << caller.screen();
        EXPECT_FALSE(board.exists("STOLEN"));
        EXPECT_FALSE(alive_pid(board.read("SETSID_PID")));
        caller.type("\rQ\r");
        EXPECT_EQ(caller.program().wait_exit(10000), 50);
        if (caller.pty_) {
            EXPECT_EQ(caller.pty_->mode_now(), caller.pty_->original_mode());
        }
        if (caller.socket_) {
            EXPECT_TRUE(
                caller.program().wait_until([&] { return caller.socket_->peer_closed(); }, 5000));
        }
    }
}

TEST_F(DoorRelay, DoorsThatFailLeaveTheirLineInThePorticoLog) {
    // A copy of a program without its execute bits, a door that is not there, one that
    // crashes: a DOOR.SYS host keeps no caller log.
    std::ifstream program("/bin/true", std::ios::binary);
    board.write_menu(
        {.doors = {{"prog", "", std::string(std::istreambuf_iterator<char>(program), {})},
                   {"doors/segv.sh", "", "#!/bin/sh\nkill -SEGV $$\n"}}});
    ::chmod(board.at("prog").c_str(), 0644);
    ::chmod(board.at("doors/segv.sh").c_str(), 0755);
    std::ofstream(board.at("DOORS.LST"), std::ios::app) << "doors/missing.sh\r\n";
    caller_end caller(run_doors(), caller_at::socket);
    auto logged = [&] {
        const std::string log = board.read("PORTICO.LOG");
        return std::count(log.begin(), log.end(), '\n');
    };
    for (int door = 1; door <= 3; ++door) {
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        caller.type(std::to_string(door) + "\r");
        ASSERT_TRUE(caller.program().wait_until([&] { return logged() == door; }, 10000));
        if (door == 3) {
            ASSERT_TRUE(caller.sees("Door 3 not found")) << caller.screen();
            caller.type("\r");
        }
    }
    ASSERT_TRUE(caller.at_menu()) << caller.screen();
    caller.type("Q\r");
    EXPECT_EQ(caller.program().wait_exit(10000), 50);
    const std::string log = board.read("PORTICO.LOG");
    for (std::string_view line : {" node 1 JOHN DOE: prog not executable, ",
                                  " node 1 JOHN DOE: doors/segv.sh killed by signal 11 "
                                  "(Segmentation fault), ",
                                  " node 1 JOHN DOE: doors/missing.sh not found, 0 min\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(logged(), 3) << log;
}

TEST_F(DoorRelay, GoodbyeHangsUpTheLineWithAnExitCodeOfItsOwn) {
    struct end_case {
        std::string_view typed;
        int code;
    };
    for (const end_case& e : {end_case{"G\r", 254}, end_case{"Q\r", 50}}) {
        SCOPED_TRACE(e.typed);
        caller_end caller(run_doors("DOOR.SYS", {{"PORTICO_GOODBYE_EXIT", "254"}}),
                          caller_at::socket);
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        caller.type(e.typed);
        EXPECT_EQ(caller.program().wait_exit(10000), e.code);
        EXPECT_TRUE(
            caller.program().wait_until([&] { return caller.socket_->peer_closed(); }, 5000));
    }
}

TEST_F(DoorRelay, ADoorListWordNamesTheDropFileTheDoorWants) {
    const std::string give =
        "basename \"$PORTICO_DROPFILE\" > NAMED\n"
        "cp \"$PORTICO_DROPFILE\" GIVEN\necho 'in the door'\n";
    board.write_menu({.doors = {{"doors/old.sh", " 0 0 door.sys", give},
                                {"doors/new.sh", " 0 0 DOOR32.SYS", give}}});
    lines door32 = samples::door32_sys();
    door32[10] = "1";
    board.write("DOOR32.SYS", joined(door32));
    struct kind_case {
        const char* host;
        caller_at where;
        const char* door;
        const char* named;
        std::size_t lines;
        int name_line, level_line, minutes_line;
        const char* name;
    };
    const kind_case cases[] = {
        {"DOOR32.SYS", caller_at::door32, "1", "DOOR.SYS\n", 52, 10, 15, 19, "John Q Public"},
        {"DOOR.SYS", caller_at::socket, "2", "DOOR32.SYS\n", 11, 6, 8, 9, "JOHN DOE"},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.host);
        caller_end caller(run_doors(c.host), c.where);
        ASSERT_TRUE(caller.sees(prompt)) << caller.screen();
        const int left = used_and_left(caller.screen()).second;
        caller.type(std::string(c.door) + "\r");
        ASSERT_TRUE(caller.sees("in the door")) << caller.screen();
        EXPECT_EQ(board.read("NAMED"), c.named);
        const std::string given = board.read("GIVEN");
        EXPECT_EQ(static_cast<std::size_t>(std::count(given.begin(), given.end(), '\n')), c.lines)
            << given;
        EXPECT_EQ(line_of(given, c.name_line), c.name);
        EXPECT_EQ(line_of(given, c.level_line), "50");
        const int minutes = std::stoi(line_of(given, c.minutes_line));
        EXPECT_TRUE(minutes == left || minutes == left - 1) << given;
        ASSERT_TRUE(caller.at_menu()) << caller.screen();
        caller.type("Q\r");
        EXPECT_EQ(caller.program().wait_exit(10000), 50);
        EXPECT_FALSE(board.exists("node1"));
    }
}

}  // namespace
