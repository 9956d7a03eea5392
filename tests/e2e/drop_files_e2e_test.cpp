// Visits of callers of every host's drop file, the real program started as a host's batch
// file starts it: remote callers on the line the host gives (the program's standard input
// and output on a pty, or a socket at the DOOR32.SYS handle's number), callers at the
// console, and drop files that are refused.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "fixtures/drop_file_samples.h"
#include "fixtures/pty_console.h"
#include "fixtures/pty_pair.h"
#include "fixtures/socket_caller.h"
#include "fixtures/test_board.h"
#include "fixtures/visit.h"

using fixtures::joined;
using fixtures::lines;
using fixtures::split;

namespace {

constexpr std::string_view prompt = "Enter the Door to open";

std::string without_blanks(const std::string& s) {
    return std::regex_replace(s, std::regex("\\s+"), "");
}

// SFDOORS.DAT and CALLINFO.BBS: a caller at the console (port 0) of level 50, on a board
// of one node, with 45 minutes left of 60 allowed and 10 credit minutes.
lines sfdoors_caller() {
    lines l = samples::sfdoors();
    l[5] = "COM0:";
    l[23] = "0";
    return l;
}

class DropFileVisits : public testing::Test {
  protected:
    void SetUp() override {
        // The colour variant for callers with graphics. Door 1 asks for nothing, door 2
        // for level 100, door 3 for level 10.
        board.write_menu({.menu = "MENU",
                          .menu_text = "the plain menu\r\n",
                          .doors = {{"DOOR1.SH", "", "echo door 1\n"},
                                    {"DOOR2.SH", " 0 100", "echo door 2\n"},
                                    {"DOOR3.SH", " 0 10", "echo door 3\n"}}});
        board.write("MENUG", "the colour menu\r\n");
    }

    fixtures::run_options options(std::vector<std::string> args) const {
        return board.start(std::move(args));
    }

    // A start from the sysop's shell; the menu prompt answered with Q unless steps say
    // otherwise.
    fixtures::visit_result run(std::vector<std::string> args,
                               const std::vector<fixtures::visit_step>& steps = {
                                   {"Enter the Door to open", "Q\r"}}) {
        return fixtures::run_visit(options(std::move(args)), steps);
    }

    // The host's batch file the door went to: DOOR.BAT, or DOORn.BAT on node n.
    std::string host_batch() const {
        for (const auto& e : std::filesystem::directory_iterator(board.path())) {
            std::string name = e.path().filename();
            if (std::regex_match(name, std::regex("DOOR[0-9]*\\.BAT"))) return board.read(name);
        }
        return {};
    }

    struct visit_case {
        std::string file;
        lines contents;
        bool local_argument;  // LOCAL: the file is left as the host wrote it
        int refused_door;
        int door;                  // the door that opens
        int minutes;               // shown at the prompt
        std::size_t minutes_line;  // where the minutes go back, from 1
        int exit_code;
    };

    void visit(const visit_case& c) {
        board.write(c.file, joined(c.contents));
        std::vector<std::string> args = {"PORTICO.CFG", "C:\\" + c.file};
        if (c.local_argument) args.push_back("LOCAL");
        std::string opening = "Opening door DOOR" + std::to_string(c.door) + ".SH";
        fixtures::visit_result v =
            run(args, {{"Enter the Door to open", std::to_string(c.refused_door) + "\r"},
                       {"Insufficent security to open door", "\r" + std::to_string(c.door) + "\r"},
                       {opening, ""}});

        EXPECT_EQ(v.exit_code, c.exit_code) << v.screen;
        ASSERT_EQ(v.step_screens.size(), 3u) << v.screen;
        const std::string& prompt_screen = v.step_screens[0];
        EXPECT_NE(prompt_screen.find("menu"), std::string::npos) << prompt_screen;
        // The minute may turn between the start and the prompt.
        std::smatch m;
        ASSERT_TRUE(
            std::regex_search(prompt_screen, m, std::regex(R"(\((\d+) used, (-?\d+) left\))")))
            << prompt_screen;
        int used = std::stoi(m[1]), left = std::stoi(m[2]);
        EXPECT_LE(used, 1);
        EXPECT_EQ(used + left, c.minutes);
        EXPECT_EQ(host_batch(), "echo door " + std::to_string(c.door) + "\n");
        EXPECT_FALSE(board.exists("DRPFAULT.ERR"));

        if (c.local_argument) {
            EXPECT_EQ(board.read(c.file), joined(c.contents));
            return;
        }
        lines back = split(board.read(c.file));
        ASSERT_EQ(back.size(), c.contents.size());
        int minutes_back = std::stoi(back[c.minutes_line - 1]);
        EXPECT_GE(minutes_back, c.minutes - used - 1);
        EXPECT_LE(minutes_back, c.minutes - used);
        back[c.minutes_line - 1] = c.contents[c.minutes_line - 1];
        EXPECT_EQ(back, c.contents);
    }

    fixtures::test_board board;
};

TEST_F(DropFileVisits, SfdoorsCallerAtTheConsole) {
    // The exit code is the level of line 11.
    visit({"SFDOORS.DAT", sfdoors_caller(), false, 2, 3, 45, 7, 50});
}

TEST_F(DropFileVisits, CallinfoCallerAtTheConsole) {
    lines l = sfdoors_caller();
    l[6] = "50";  // line 7 keeps the 10 credit minutes of line 16
    visit({"CALLINFO.BBS", l, false, 2, 3, 50, 7, 50});
}

TEST_F(DropFileVisits, UserinfoCallerHasNoLevel) {
    // Served locally, with the local defaults' 120 minutes and level 0: the door that asks
    // for level 10 is refused, the one that asks for nothing opens.
    visit({"USERINFO.DAT", samples::userinfo(), true, 3, 1, 120, 8, 0});
}

TEST_F(DropFileVisits, LocalStartLeavesTheFileAsTheHostWroteIt) {
    const std::pair<std::string, lines> files[] = {{"DOOR.SYS", samples::door_sys()},
                                                   {"SFDOORS.DAT", sfdoors_caller()},
                                                   {"CALLINFO.BBS", sfdoors_caller()},
                                                   {"DOOR32.SYS", samples::door32_sys()}};
    for (const auto& [file, contents] : files) {
        SCOPED_TRACE(file);
        board.write(file, joined(contents));
        fixtures::visit_result v =
            run({"PORTICO.CFG", file, "LOCAL"}, {{"Enter the Door to open", "G\r"}});
        EXPECT_EQ(v.exit_code, 0) << v.screen;
        EXPECT_EQ(v.step_screens.size(), 1u) << v.screen;
        EXPECT_EQ(board.read(file), joined(contents));
        EXPECT_FALSE(board.exists("$door.err"));  // DOOR32.SYS's handle 3 is no matter here
    }
}

TEST_F(DropFileVisits, ReadOnlyFileIsKeptAndTheFailureLogged) {
    // The host made the drop file read-only: it stays byte for byte, DRPFAULT.ERR says
    // why, and the visit ends as usual.
    board.write("SFDOORS.DAT", joined(sfdoors_caller()));
    ASSERT_EQ(::chmod(board.at("SFDOORS.DAT").c_str(), 0444), 0);
    fixtures::run_options o = options({"PORTICO.CFG", "C:\\SFDOORS.DAT"});
    o.stderr_path = board.at("stderr.txt");
    fixtures::visit_result v = fixtures::run_visit(o, {{"Enter the Door to open", "Q\r"}});
    EXPECT_EQ(v.exit_code, 50) << v.screen;
    EXPECT_EQ(board.read("SFDOORS.DAT"), joined(sfdoors_caller()));
    EXPECT_EQ(
        board.read("DRPFAULT.ERR"),
        "Could not write C:\\SFDOORS.DAT\r\nFilename = C:\\SFDOORS.DAT\r\nError is = DOS: File "
        "access denied, (Trying to write to an RO file or directory full)\r\n");
    // The sysop reads it before the menu, and again once the write-back failed, with the
    // file's full name and why.
    const std::string named =
        "C:\\SFDOORS.DAT (" + board.at("SFDOORS.DAT") + "): the file is read-only";
    EXPECT_EQ(board.read("stderr.txt"),
              "portico: The caller's data cannot be written back: " + named +
                  "\nportico: Could not write back " + named + "\n");
}

TEST_F(DropFileVisits, LocalStartWithoutItsFileGoesOn) {
    for (std::string file :
         {"DOOR.SYS", "SFDOORS.DAT", "CALLINFO.BBS", "USERINFO.DAT", "DOOR32.SYS"}) {
        SCOPED_TRACE(file);
        std::remove(board.at("DRPFAULT.ERR").c_str());
        fixtures::visit_result v = run({"PORTICO.CFG", file, "LOCAL"});
        EXPECT_EQ(v.exit_code, 0) << v.screen;
        ASSERT_EQ(v.step_screens.size(), 1u) << v.screen;
        EXPECT_NE(v.step_screens[0].find("menu"), std::string::npos) << v.screen;
        EXPECT_EQ(board.read("DRPFAULT.ERR"), "Unable to read " + file + "\r\nFilename = " + file +
                                                  "\r\nError is = DOS: File not found\r\n");
        EXPECT_FALSE(board.exists(file));
    }
}

TEST_F(DropFileVisits, RefusedFilesEndAtOnceWithExitCode99) {
    board.write("AS_DIR/DOOR.SYS/.keep", "");
    lines short_door = samples::door_sys();
    short_door.resize(12);
    lines bad_level = samples::door_sys();
    bad_level[14] = "FIFTY";
    struct refused_case {
        std::string drop;      // the second argument
        std::string contents;  // written to the file it names; none for none
        std::string shown;     // on the console, after the file's name
        std::map<std::string, std::string> env;
    };
    const refused_case cases[] = {
        {"C:\\DOOR.SYS", "", "(DOS: File not found)", {}},
        {"C:\\SFDOORS.DAT", "-", "is empty", {}},
        {"C:\\AS_DIR\\DOOR.SYS", "", "(DOS: File access denied", {}},
        {"Q:\\BBS\\DOOR32.SYS", "", "set DRIVE_Q to the directory of drive Q:", {{"DRIVE_Q", ""}}},
        {"C:\\DOOR.SYS", std::string(1 << 20, 'x'), "no line end in the first 4096 bytes", {}},
        {"C:\\DOOR.SYS", joined(short_door), "it has 12 lines", {}},
        {"C:\\DOOR.SYS", joined(bad_level), "line 15, the security level, is not a number", {}},
        {"C:\\CALLINFO.BBS", "ONE LINE\r\n", "it has 1 line,", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop + ": " + c.shown);
        std::remove(board.at("DRPFAULT.ERR").c_str());
        std::string file = c.drop.substr(3);
        if (!c.contents.empty()) board.write(file, c.contents == "-" ? "" : c.contents);
        fixtures::run_options o = options({"PORTICO.CFG", c.drop});
        for (const auto& [k, v] : c.env) o.env[k] = v;
        fixtures::visit_result v = fixtures::run_visit(o, std::vector<fixtures::visit_step>{});
        EXPECT_EQ(v.exit_code, 99) << v.screen;
        // The message wraps at the console's edge.
        std::string screen = without_blanks(v.screen);
        EXPECT_NE(screen.find(without_blanks(c.drop)), std::string::npos) << v.screen;
        EXPECT_NE(screen.find(without_blanks(c.shown)), std::string::npos) << v.screen;
        EXPECT_EQ(v.screen.find("Version 2.00"), std::string::npos) << v.screen;
        EXPECT_EQ(board.read("DRPFAULT.ERR").substr(0, 15 + c.drop.size()),
                  "Unable to read " + c.drop);
        // Nothing written back.
        if (!c.contents.empty()) {
            EXPECT_EQ(board.read(file), c.contents == "-" ? "" : c.contents);
        } else if (file != "AS_DIR\\DOOR.SYS") {
            EXPECT_FALSE(board.exists(file));
        }
        EXPECT_FALSE(board.exists("$door.err"));
    }
}

TEST_F(DropFileVisits, RefusalGoesToStandardErrorApartFromTheCallersLine) {
    fixtures::run_options o = options({"PORTICO.CFG", "C:\\DOOR.SYS"});
    o.stderr_path = board.at("stderr.txt");
    fixtures::run_result r = fixtures::run_portico(o);  // the caller on standard output
    EXPECT_EQ(r.exit_code, 99);
    EXPECT_EQ(board.read("stderr.txt"),
              "portico: Can't read the drop file C:\\DOOR.SYS (DOS: File not found)\n"
              "portico: C:\\DOOR.SYS (" +
                  board.at("DOOR.SYS") + "): No such file or directory\n");
    EXPECT_EQ(r.output.find("DOOR.SYS"), std::string::npos) << r.output;
    // Standard error on the caller's line too: nothing goes there.
    o.stderr_path.clear();
    r = fixtures::run_portico(o);
    EXPECT_EQ(r.exit_code, 99);
    EXPECT_EQ(r.output.find("DOOR.SYS"), std::string::npos) << r.output;
}

// A remote caller of each host style on the program's standard input and output, a pty,
// as most hosts give it: the menu, a door, the exit code of the file's level, and the file
// changed at most in the minutes left.
class HostStyleVisit : public DropFileVisits,
                       public testing::WithParamInterface<samples::host_style> {};
}  // namespace

namespace samples {
// The style by its name in the test's output.
void PrintTo(const host_style& h, std::ostream* os) { *os << h.name; }
}  // namespace samples

namespace {

TEST_P(HostStyleVisit, CallerOnThePtyOpensADoor) {
    const samples::host_style& h = GetParam();
    board.write(h.file, h.contents);
    fixtures::pty_console caller(options({"PORTICO.CFG", "C:\\" + h.file}));
    ASSERT_TRUE(caller.wait_until(
        [&] { return caller.screen_text().find(prompt) != std::string::npos; }, 15000))
        << caller.screen_text();
    EXPECT_NE(caller.screen_text().find("the colour menu"), std::string::npos)
        << caller.screen_text();
    caller.type("1\r");
    EXPECT_EQ(caller.wait_exit(15000), h.level) << caller.screen_text();
    EXPECT_EQ(host_batch(), "echo door 1\n");
    EXPECT_FALSE(board.exists("DRPFAULT.ERR"));
    std::string back = board.read(h.file);
    if (h.minutes_line == 0) {
        EXPECT_EQ(back, h.contents);  // DOOR32.SYS is never written back
    } else if (back != h.contents) {
        EXPECT_EQ(back, samples::with_minutes(h, h.minutes - 1));  // a minute turned
    }
}

std::vector<samples::host_style> stdio_styles() {
    std::vector<samples::host_style> styles = samples::host_styles();
    // The DOOR32.SYS caller on standard input and output: hosts write handle 0 or -1.
    for (samples::host_style& h : styles) {
        if (h.file != "DOOR32.SYS") continue;
        std::string handle = h.name.find("LF") != std::string::npos ? "0" : "-1";
        h.contents = samples::with_line(h.contents, 2, handle);
        h.name += ", handle " + handle;
    }
    return styles;
}

INSTANTIATE_TEST_SUITE_P(EveryHost, HostStyleVisit, testing::ValuesIn(stdio_styles()),
                         [](const testing::TestParamInfo<samples::host_style>& param_info) {
                             return std::regex_replace(param_info.param.name,
                                                       std::regex("[^A-Za-z0-9]+"), "_");
                         });

// DOOR32.SYS callers on the socket the host hands over at the handle's number.
TEST_F(DropFileVisits, Door32CallerOnTheHandlesSocket) {
    struct socket_case {
        std::string name;
        std::string type;
        bool comlink;  // COMLINK=fd:3 names the line, and wins over the file
        bool telnet;   // the stream speaks telnet
    };
    const socket_case cases[] = {
        {"type 2: telnet", "2", false, true},
        {"type 0, and yet the socket is live", "0", false, false},
        {"type 2, and COMLINK says the stream is plain", "2", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines l = samples::door32_sys();
        l[0] = c.type;
        board.write("DOOR32.SYS", joined(l));
        std::filesystem::remove(board.at("DOOR3.BAT"));
        using fixtures::caller_link;
        caller_link link = c.comlink ? (c.telnet ? caller_link::telnet_socket : caller_link::socket)
                           : c.telnet ? caller_link::drop_file_telnet_socket
                                      : caller_link::drop_file_socket;
        fixtures::socket_caller caller(options({"PORTICO.CFG", "DOOR32.SYS"}), link);
        ASSERT_TRUE(caller.caller_sees(prompt, 15000)) << caller.screen().screen_text();
        EXPECT_NE(caller.screen().screen_text().find("the colour menu"), std::string::npos);
        caller.type("1\r");
        EXPECT_EQ(caller.wait_exit(15000), 50) << caller.screen().screen_text();
        EXPECT_EQ(board.read("DOOR3.BAT"), "echo door 1\n");  // node 3
        EXPECT_EQ(board.read("DOOR32.SYS"), joined(l));
        // Telnet commands never reach a plain caller's screen as text.
        EXPECT_EQ(caller.received().find('\xff'), std::string::npos);
    }
}

// A DOOR32.SYS handle that is no line the host handed over: the caller stays on standard
// input and output (the pty here), and the error log says why.
TEST_F(DropFileVisits, Door32HandleThatIsNoLineLeavesTheCallerOnStandardInputAndOutput) {
    // faketime's preload library (the run across midnight) holds descriptor 3 in every
    // program it starts, where the program's console would be.
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload && std::string_view(preload).find("faketime") != std::string_view::npos)
        GTEST_SKIP() << "descriptor 3 is faketime's own";
    // A descriptor 3 that the test's own runner left open is not handed on to the program.
    if (::fcntl(3, F_GETFD) != -1) ::fcntl(3, F_SETFD, FD_CLOEXEC);
    fixtures::pty_pair console;  // the sysop's terminal, which the program opens first
    struct handle_case {
        std::string name;
        int type;  // of the socket handed over by mistake (no close-on-exec); 0: none
        std::string reason;
    };
    const handle_case cases[] = {
        {"3, the program's own console", 0, "it was not open at the start"},
        {"a listening socket", SOCK_STREAM, "it is a listening socket"},
        {"a UDP socket", SOCK_DGRAM, "it is no stream socket"},
        {"a closed number", -1, "it was not open at the start"},
    };
    for (const handle_case& c : cases) {
        SCOPED_TRACE(c.name);
        int handed = c.type == 0 ? 3 : c.type < 0 ? 200 : ::socket(AF_INET, c.type, 0);
        if (c.type == SOCK_STREAM) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(::bind(handed, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
            ASSERT_EQ(::listen(handed, 1), 0);
        }
        std::remove(board.at("$door.err").c_str());
        std::filesystem::remove(board.at("DOOR3.BAT"));
        lines l = samples::door32_sys();
        l[0] = "2";
        l[1] = std::to_string(handed);
        board.write("DOOR32.SYS", joined(l));
        fixtures::pty_console caller(
            board.start({"PORTICO.CFG", "DOOR32.SYS"}, {{"LOCALCON", console.slave_path()}}));
        ASSERT_TRUE(caller.wait_until(
            [&] { return caller.screen_text().find(prompt) != std::string::npos; }, 15000))
            << caller.screen_text();
        if (c.type == 0) {  // the handle named the console indeed
            std::error_code ec;
            EXPECT_EQ(std::filesystem::read_symlink(
                          "/proc/" + std::to_string(caller.pid()) + "/fd/3", ec),
                      console.slave_path());
        }
        caller.type("1\r");
        EXPECT_EQ(caller.wait_exit(15000), 50) << caller.screen_text();
        EXPECT_EQ(board.read("DOOR3.BAT"), "echo door 1\n");
        EXPECT_NE(board.read("$door.err")
                      .find("(3) DOOR32.SYS handle " + l[1] + " is no caller's line (" + c.reason +
                            "): standard input and output instead\r\n"),
                  std::string::npos)
            << board.read("$door.err");
        if (c.type > 0) ::close(handed);
    }
}

}  // namespace
