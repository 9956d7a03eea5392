// Visits of SFDOORS.DAT, CALLINFO.BBS and USERINFO.DAT callers: the real program on a pty
// console, started as a host's batch file starts it. The callers of SFDOORS.DAT and
// CALLINFO.BBS sit at the console (port 0 in their files); the USERINFO.DAT caller, whose
// file names no port, is served locally with LOCAL.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "fixtures/drop_file_samples.h"
#include "fixtures/temp_dir.h"
#include "fixtures/visit.h"

using fixtures::joined;
using fixtures::lines;
using fixtures::split;

namespace {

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
        board.write("PORTICO.CFG",
                    "BIOS\r\nTITLE.TXT\r\nMENU.TXT\r\nCLOSING.TXT\r\ndoor\r\nDOORS.LST\r\n");
        board.write("TITLE.TXT", "the title\r\n");
        board.write("MENU.TXT", "the menu\r\n");
        board.write("CLOSING.TXT", "the closing screen\r\n");
        // Door 1 asks for nothing, door 2 for level 100, door 3 for level 10.
        board.write("DOORS.LST", "DOOR1.SH\r\nDOOR2.SH 0 100\r\nDOOR3.SH 0 10\r\n");
        for (int n = 1; n <= 3; ++n)
            board.write("DOOR" + std::to_string(n) + ".SH",
                        "echo door " + std::to_string(n) + "\n");
    }

    // A start from the sysop's shell, with drive C: the board; the menu prompt answered with
    // Q unless steps say otherwise.
    fixtures::visit_result run(std::vector<std::string> args,
                               const std::vector<fixtures::visit_step>& steps = {
                                   {"Enter the Door to open", "Q\r"}}) {
        fixtures::run_options o{
            std::move(args),
            board.path(),
            {{"WIKDEBUG", ""}, {"CAPFILE", ""}, {"DRIVE_C", board.path()}, {"RETRY_COUNT", "1"}}};
        return fixtures::run_visit(o, steps);
    }

    struct visit_case {
        std::string file;
        lines contents;
        bool local_argument;  // LOCAL: the file is left as the host wrote it
        int refused_door;
        int door;                  // the door that opens
        int minutes;               // shown at the prompt
        std::size_t minutes_line;  // where the minutes go back, from 1
        int minutes_back;          // written there by a visit that took no time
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
        const std::string& prompt = v.step_screens[0];
        EXPECT_NE(prompt.find("the menu"), std::string::npos) << prompt;
        // The minute may turn between the start and the prompt.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(prompt, m, std::regex(R"(\((\d+) used, (-?\d+) left\))")))
            << prompt;
        int used = std::stoi(m[1]), left = std::stoi(m[2]);
        EXPECT_LE(used, 1);
        EXPECT_EQ(used + left, c.minutes);
        EXPECT_EQ(board.read("DOOR.BAT"), "echo door " + std::to_string(c.door) + "\n");
        EXPECT_FALSE(board.exists("DRPFAULT.ERR"));

        if (c.local_argument) {
            EXPECT_EQ(board.read(c.file), joined(c.contents));
            return;
        }
        lines back = split(board.read(c.file));
        ASSERT_EQ(back.size(), c.contents.size());
        int minutes_back = std::stoi(back[c.minutes_line - 1]);
        EXPECT_GE(minutes_back, c.minutes_back - used - 1);
        EXPECT_LE(minutes_back, c.minutes_back - used);
        back[c.minutes_line - 1] = c.contents[c.minutes_line - 1];
        EXPECT_EQ(back, c.contents);
    }

    fixtures::temp_dir board;
};

TEST_F(DropFileVisits, SfdoorsCallerAtTheConsole) {
    // The exit code is the level of line 11; a visit that took no time writes its minutes
    // back unchanged.
    visit({"SFDOORS.DAT", sfdoors_caller(), false, 2, 3, 45, 7, 45, 50});
}

TEST_F(DropFileVisits, CallinfoCallerAtTheConsole) {
    lines l = sfdoors_caller();
    l[6] = "50";  // line 7 goes back less the 10 credit minutes of line 16
    visit({"CALLINFO.BBS", l, false, 2, 3, 50, 7, 40, 50});
}

TEST_F(DropFileVisits, UserinfoCallerHasNoLevel) {
    // Served locally, with the local defaults' 120 minutes and level 0: the door that asks
    // for level 10 is refused, the one that asks for nothing opens.
    visit({"USERINFO.DAT", samples::userinfo(), true, 3, 1, 120, 8, 0, 0});
}

TEST_F(DropFileVisits, LocalStartLeavesTheFileAsTheHostWroteIt) {
    lines door_sys = {"COM2:", "57600", "8", "3", "57600", "Y", "N", "Y", "Y", "JOHN Q PUBLIC"};
    door_sys.resize(52, "0");
    const std::pair<std::string, lines> files[] = {{"DOOR.SYS", door_sys},
                                                   {"SFDOORS.DAT", sfdoors_caller()},
                                                   {"CALLINFO.BBS", sfdoors_caller()}};
    for (const auto& [file, contents] : files) {
        SCOPED_TRACE(file);
        board.write(file, joined(contents));
        fixtures::visit_result v =
            run({"PORTICO.CFG", file, "LOCAL"}, {{"Enter the Door to open", "G\r"}});
        EXPECT_EQ(v.exit_code, 0) << v.screen;
        EXPECT_EQ(v.step_screens.size(), 1u) << v.screen;
        EXPECT_EQ(board.read(file), joined(contents));
    }
}

TEST_F(DropFileVisits, ReadOnlyFileIsKeptAndTheFailureLogged) {
    // A visit that changes the file (a minute passes) but may not write it: the host's file
    // stays byte for byte, DRPFAULT.ERR says why, and the visit ends as usual.
    lines l = sfdoors_caller();
    l[6] = "999";  // minutes left that no visit writes back unchanged
    board.write("SFDOORS.DAT", joined(l));
    ASSERT_EQ(::chmod(board.at("SFDOORS.DAT").c_str(), 0444), 0);
    fixtures::visit_result v = run({"PORTICO.CFG", "C:\\SFDOORS.DAT"});
    EXPECT_EQ(v.exit_code, 50) << v.screen;
    EXPECT_EQ(board.read("SFDOORS.DAT"), joined(l));
    EXPECT_EQ(board.read("DRPFAULT.ERR"),
              "Could not write C:\\SFDOORS.DAT\r\nFilename = C:\\SFDOORS.DAT\r\nError is = DOS: File "
              "access denied, (Trying to write to an RO file or directory full)\r\n");
}

TEST_F(DropFileVisits, MissingAndOddFiles) {
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>(i * 37 % 256);
    for (std::string file : {"SFDOORS.DAT", "CALLINFO.BBS", "USERINFO.DAT"}) {
        SCOPED_TRACE(file + " missing");
        std::remove(board.at("DRPFAULT.ERR").c_str());
        fixtures::visit_result v = run({"PORTICO.CFG", file, "LOCAL"});
        EXPECT_EQ(v.exit_code, 0) << v.screen;
        ASSERT_EQ(v.step_screens.size(), 1u) << v.screen;
        EXPECT_NE(v.step_screens[0].find("the menu"), std::string::npos) << v.screen;
        EXPECT_EQ(board.read("DRPFAULT.ERR"), "Unable to read " + file + "\r\nFilename = " + file +
                                                  "\r\nError is = DOS: File not found\r\n");
        EXPECT_FALSE(board.exists(file));
    }
    // Files that are written back: an empty one names no port (the visit ends as one whose
    // carrier is gone), the CR-only one a caller at the console, who quits.
    struct odd_case {
        std::string file, contents, line_end;
        std::size_t lines;  // written back
        int exit_code;
    };
    const odd_case cases[] = {
        {"SFDOORS.DAT", "", "\r\n", 32, 0},
        {"CALLINFO.BBS", joined(sfdoors_caller(), "\r"), "\r", 32, 50},
        {"USERINFO.DAT", binary, "\r\n", 18, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " odd");
        std::remove(board.at("DRPFAULT.ERR").c_str());
        board.write(c.file, c.contents);
        fixtures::visit_result v = run({"PORTICO.CFG", c.file});
        EXPECT_EQ(v.exit_code, c.exit_code) << v.screen;
        EXPECT_GE(split(board.read(c.file), c.line_end).size(), c.lines);
        EXPECT_FALSE(board.exists("DRPFAULT.ERR"));
    }
}

}  // namespace
