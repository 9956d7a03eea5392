// The real portico binary, started the way hosts start it, with its console on a pty.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "fixtures/drop_file_test.h"
#include "fixtures/pty_console.h"
#include "fixtures/test_board.h"
#include "fixtures/visit.h"

namespace {

// Runs the program once per table row against a small board on disk, with a given command line and
// typed answer, and judges it by its exit code, the text on the screen and the files it leaves.
// SetUp fills the board, run starts a visit on it, and has searches the screen that comes back.
// GoogleTest makes a new fixture for each test, but the rows within a test share one board. A test
// that checks for a file therefore removes what an earlier row left, or that file could decide the
// later row.
class Startup : public testing::Test {
  protected:
    void SetUp() override {
        board.write_menu();
        // An empty file is enough to put the bbs directory on the board, where paths such as
        // C:\BBS\DOOR.SYS lead; pcb serves C:\PCB in the same way.
        board.write("bbs/.keep", "");
        board.write("pcb/.keep", "");
    }

    using visit = fixtures::visit_result;

    // A start from the sysop's shell.
    visit run(std::vector<std::string> args, std::string_view answer = "Q\r",
              const std::map<std::string, std::string>& env = {}) {
        return fixtures::run_visit(board.start(std::move(args), env), answer);
    }

    static bool has(const visit& v, std::string_view text) {
        return v.screen.find(text) != std::string::npos;
    }

    fixtures::test_board board;
};

TEST_F(Startup, SecondArgumentDecidesTheHost) {
    struct kind_case {
        std::string drop;
        std::string file;   // the drop file on the board; none: the fault log shows the reader
        std::string shown;  // the reader that refuses a file of one line names its kind
        int exit_code;
    };
    const kind_case cases[] = {
        {"c:\\bbs\\door.sys", "", "", 0},
        {"C:\\BBS\\DOOR.SYS", "", "", 0},
        {"C:\\BBS\\SFDOORS.DAT", "bbs/SFDOORS.DAT", "is no SFDOORS.DAT", 99},
        {"c:\\bbs\\sfdoors.dat", "bbs/SFDOORS.DAT", "is no SFDOORS.DAT", 99},
        {"C:\\BBS\\CALLINFO.BBS", "bbs/CALLINFO.BBS", "is no CALLINFO.BBS", 99},
        {"C:\\BBS\\DOOR32.SYS", "bbs/DOOR32.SYS", "is no DOOR32.SYS", 99},
        {"c:\\bbs\\door.sys", "bbs/door.sys", "is no DOOR.SYS", 99},
        {board.at("hosts/userinfo.dat"), "hosts/userinfo.dat", "is no USERINFO.DAT", 99},
        {"C:\\PCB", "", "", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop);
        std::remove(board.at("DRPFAULT.ERR").c_str());
        // A LOCAL start takes a drop file as it is: the files that show their reader are of
        // callers on a line.
        if (!c.file.empty()) board.write(c.file, "ONE LINE\r\n");
        // PCBoard's directory, which PCBOARD.SYS makes one, without its PCBOARD.DAT.
        if (c.drop == "C:\\PCB") board.write("pcb/PCBOARD.SYS", "");
        std::vector<std::string> args = {"PORTICO.CFG", c.drop};
        if (c.file.empty()) args.push_back("LOCAL");
        visit r = run(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.screen;
        if (c.drop == "C:\\PCB") {
            EXPECT_TRUE(has(r, "[108] Can't open: C:\\PCB\\PCBOARD.DAT")) << r.screen;
        } else if (c.file.empty()) {
            // The name as typed: the missing DOOR.SYS is logged and the visit goes on.
            EXPECT_EQ(board.read("DRPFAULT.ERR").substr(0, 15 + c.drop.size()),
                      "Unable to read " + c.drop);
        } else {
            EXPECT_TRUE(has(r, c.shown)) << r.screen;
            EXPECT_EQ(board.read(c.file), "ONE LINE\r\n");
            std::remove(board.at(c.file).c_str());
        }
    }
}

TEST_F(Startup, HostBatchIsNormalisedFromTheConfiguration) {
    struct batch_case {
        std::string line;
        std::string created;  // in the board, as the lookup finds or makes it
    };
    // The results fit one rule: a name containing .BAT is cut at its first dot, wherever that is,
    // and .BAT is added. So C:\PCB.V14\DOOR.BAT becomes C:\PCB and then PCB.BAT at the top of the
    // board, while DOOR.CMD has no .BAT to cut and only gains one.
    const batch_case cases[] = {{"door", "DOOR.BAT"},
                                {"C:\\PCB\\DOOR.BAT", "pcb/DOOR.BAT"},
                                {"C:\\PCB.V14\\DOOR.BAT", "PCB.BAT"},
                                {"DOOR.CMD", "DOOR.CMD.BAT"},
                                {"door.cmd.bat", "DOOR.BAT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        board.write_menu({.host_batch = c.line});
        visit r = run({"PORTICO.CFG", "C:\\BBS\\DOOR.SYS", "LOCAL"}, "1\r");
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(board.read(c.created), "echo door 1\n") << r.screen;
        // The first and last rows both make DOOR.BAT with the same text; a file left by the first
        // would let the last pass without writing anything.
        std::remove(board.at(c.created).c_str());
    }
    // A DOOR.SYS of node 3 on a multi-node board.
    board.write_door_sys({.port = "COM0:"});
    // The configuration still holds the last row's door.cmd.bat, so the node number lands between
    // the shortened name and .BAT.
    visit r = run({"PORTICO.CFG", "DOOR.SYS", "LOCAL"}, "1\r");
    EXPECT_EQ(board.read("DOOR3.BAT"), "echo door 1\n") << r.screen;
}

TEST_F(Startup, MissingConfigurationIsAFatalRunTimeError) {
    struct missing_case {
        std::vector<std::string> args;
        std::string error;
        std::string note;  // for the sysop's shell, once the console is given back
    };
    // A relative name: the full name looked for, and the directory it was taken in.
    auto looked_for = [&](std::string_view name) {
        return "portico: " + std::string(name) + " (" + board.at(std::string(name)) +
               ", in the working directory " + board.path() + "): No such file or directory";
    };
    const missing_case cases[] = {
        {{"NOSUCH.CFG", "DOOR.SYS", "LOCAL"}, "Runtime error: 2 PC=", looked_for("NOSUCH.CFG")},
        {{"NONE", "DOOR.SYS", "LOCAL"}, "Runtime error: 2 PC=", looked_for("NONE")},
        {{"/no/such/dir/portico.cfg", "DOOR.SYS", "LOCAL"},
         "Runtime error: 3 PC=",
         "portico: /no/such/dir/portico.cfg: No such file or directory"},
        {{"Q:\\PORTICO.CFG", "DOOR.SYS", "LOCAL"},
         "Runtime error: 15 PC=",
         "portico: Q:\\PORTICO.CFG: no such drive (DRIVE_Q is not set)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::remove(board.at("$door.err").c_str());
        visit r = run(c.args);
        EXPECT_EQ(r.exit_code, 99);
        EXPECT_TRUE(has(r, c.error)) << r.screen;
        EXPECT_FALSE(has(r, "Version 2.00"));
        EXPECT_TRUE(has(r, "portico: " + c.error)) << r.screen;
        // The note as it stands, however the terminal wraps it.
        std::string unwrapped = r.screen;
        std::erase(unwrapped, '\n');
        EXPECT_NE(unwrapped.find(c.note), std::string::npos) << r.screen;
        // The error log: the header (date, time, node, no caller yet, the program), then the
        // message; the console shows both.
        std::string log = board.read("$door.err");
        std::size_t header_end = log.find("\r\n");
        ASSERT_NE(header_end, std::string::npos) << log;
        std::string header = log.substr(0, header_end);
        EXPECT_EQ(header.substr(14), " ($NODE$)  in Portico 3.40 of 04-01-91") << header;
        EXPECT_EQ(log.substr(header_end + 2, 1 + c.error.size()), " " + c.error);
        EXPECT_TRUE(has(r, header)) << r.screen;
    }
}

// A host that starts the program in another directory than the board's. The caller, on
// the host's pty, reads the fatal error as it stands, with no Linux path and none of the
// notes for the sysop, whether standard error is that pty too or apart; the error log (in
// that directory) and standard error name the file, the full name looked for and the
// working directory.
TEST_F(Startup, WrongWorkingDirectoryIsNamedForTheSysopAlone) {
    board.write_door_sys({.port = "COM1:", .node = ""});
    board.write("elsewhere/.keep", "");
    const std::string elsewhere = board.at("elsewhere");
    const std::string looked_for = "PORTICO.CFG (" + elsewhere +
                                   "/PORTICO.CFG, in the working directory " + elsewhere +
                                   "): No such file or directory";
    constexpr auto npos = std::string::npos;
    for (bool stderr_apart : {false, true}) {
        SCOPED_TRACE(stderr_apart ? "standard error apart" : "standard error on the pty");
        std::remove((elsewhere + "/$door.err").c_str());
        fixtures::run_options o = board.start({"--run-doors", "PORTICO.CFG", board.at("DOOR.SYS")});
        o.cwd = elsewhere;
        if (stderr_apart) o.stderr_path = board.at("stderr.txt");
        fixtures::pty_console caller(o);
        ASSERT_TRUE(caller.wait_until(
            [&] { return caller.screen_text().find("(15 second delay)") != npos; }, 10000))
            << caller.screen_text();
        caller.type("\r");
        EXPECT_EQ(caller.wait_exit(10000), 99);
        const std::string screen = caller.screen_text();
        EXPECT_NE(screen.find("Runtime error: 2 PC="), npos) << screen;
        EXPECT_EQ(screen.find("portico:"), npos) << screen;
        EXPECT_EQ(screen.find(board.path()), npos) << screen;
        const std::string log = board.read("elsewhere/$door.err");
        EXPECT_NE(log.find("\r\n Runtime error: 2 PC="), npos) << log;
        EXPECT_NE(log.find("\r\n " + looked_for + "\r\n"), npos) << log;
        if (!stderr_apart) continue;
        const std::string errors = board.read("stderr.txt");
        EXPECT_EQ(errors.find("portico: Runtime error: 2 PC="), 0u) << errors;
        EXPECT_NE(errors.find("\nportico: " + looked_for + "\n"), npos) << errors;
    }
}

// A board directory the program's user cannot write in (another user's, or one made
// read-only) is reported before the caller sees a menu: no door could be opened there.
// The sysop reads which directory and why; the caller, that the door menu cannot go on.
TEST_F(Startup, BoardDirectoryThatTakesNoFileIsReportedAtStart) {
    board.write_door_sys({.port = "COM1:", .node = ""});
    fixtures::run_options o = board.start({"--run-doors", "PORTICO.CFG", "DOOR.SYS"});
    o.stderr_path = board.at("run/stderr.txt");
    board.write("run/.keep", "");
    // Root writes anywhere: the visit is another user's. Anyone else: a read-only board.
    const bool as_root = ::geteuid() == 0;
    if (as_root) o.uid = 65534;
    ::chmod(board.path().c_str(), as_root ? 0755 : 0555);
    ::chmod(board.at("run").c_str(), 0777);
    fixtures::pty_console caller(o);
    ASSERT_TRUE(caller.wait_until(
        [&] { return caller.screen_text().find("Fatal Error!") != std::string::npos; }, 15000))
        << caller.screen_text();
    caller.hang_up();
    EXPECT_EQ(caller.wait_exit(15000), 99);
    ::chmod(board.path().c_str(), 0700);
    const std::string screen = caller.screen_text();
    EXPECT_NE(screen.find("Error: Can't write the door batch file, no door can be opened"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("Enter the Door to open"), std::string::npos) << screen;
    EXPECT_EQ(screen.find(board.path()), std::string::npos) << screen;
    const std::string errors = board.read("run/stderr.txt");
    const std::string in_board =
        " (" + board.at("DOOR.BAT") + ", in the working directory " + board.path() + "): ";
    EXPECT_NE(errors.find("portico: The caller's data cannot be written back: DOOR.SYS (" +
                          board.at("DOOR.SYS") + ", in the working directory " + board.path() +
                          "): " + (as_root ? "the file is read-only\n" : "no new file")),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("portico: DOOR.BAT" + in_board + "no new file can be made in " +
                          board.path() + ": Permission denied\n"),
              std::string::npos)
        << errors;
}

TEST_F(Startup, ShortLongAndBinaryConfigurationsRun) {
    struct config_case {
        std::string name;
        std::string contents;
        std::string shown;
    };
    // The binary row states its length, 29, because its first byte is zero: built from the literal
    // alone, the string would be empty.
    const config_case cases[] = {
        {"four lines", "BIOS\r\nTITLE.TXT\r\nMENU.TXT\r\nCLOSING.TXT\r\n", "Door 1 not found"},
        {"empty", "", "Door 1 not found"},
        {"long lines",
         std::string(1000, 'x') + "\r\n" + std::string(300, 'T') + "\r\nMENU.TXT\r\nC\r\ndoor\r\n" +
             std::string(600, 'L') + "\r\n",
         "Door 1 not found"},
        {"binary", std::string("\x00\xff\x1b[2J\r\n\x07\x08\r\nMENU.TXT\r\n\x01\r\nd\x80\r\n", 29),
         "Door 1 not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board.write("PORTICO.CFG", c.contents);
        visit r = run({"PORTICO.CFG", "DOOR.SYS", "LOCAL"}, "1\r\rQ\r");
        EXPECT_EQ(r.exit_code, 0) << r.screen;
    }
}

TEST_F(Startup, CaptureFileForOtherHostsOpensWithWikdebugInAnyCase) {
    struct capture_case {
        std::string drop;
        std::string wikdebug;
        bool captured;
    };
    // With DOOR.SYS either case of "on" opens the capture file; with a C:\PCB start only the
    // upper-case ON does.
    const capture_case cases[] = {{"DOOR.SYS", "on", true},
                                  {"DOOR.SYS", "ON", true},
                                  {"DOOR.SYS", "off", false},
                                  {"C:\\PCB", "on", false},
                                  {"C:\\PCB", "ON", true}};
    // Without a PCBOARD.DAT the C:\PCB rows would end with 99 before any capture could be checked;
    // its entry 29 leads to the USERS file written next.
    board.write_pcboard_dat({{29, "C:\\PCB\\USERS"}});
    board.write_users({{.security = 0}});  // record 1: level 0
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop + " " + c.wikdebug);
        std::string capture = board.at("TRACE.OUT");
        // A trace left by the second row would make the third, which expects none, fail.
        std::remove(capture.c_str());
        visit r = run({"PORTICO.CFG", c.drop, "LOCAL"}, "Q\r",
                      {{"WIKDEBUG", c.wikdebug}, {"CAPFILE", capture}});
        EXPECT_EQ(r.exit_code, 0) << r.screen;
        EXPECT_EQ(board.exists("TRACE.OUT"), c.captured);
        if (c.captured) {
            // Picks the separators out of a stamp such as 04-01-91 12:34: characters 2 and 5 are
            // dashes, 8 the space, 11 the colon. The size test keeps substr from throwing on a
            // short file, which then fails the comparison and is printed.
            std::string text = board.read("TRACE.OUT");
            // The first line: date, time, speed in parentheses, the caller's name.
            EXPECT_EQ(text.size() > 16 ? text.substr(2, 1) + text.substr(5, 1) + text.substr(8, 1) +
                                             text.substr(11, 1)
                                       : "",
                      "-- :")
                << text;
        }
    }
}

}  // namespace
