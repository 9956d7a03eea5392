// The real portico binary, started the way hosts start it.
#include <gtest/gtest.h>

#include "fixtures/pty_console.h"
#include "fixtures/run_program.h"
#include "fixtures/temp_dir.h"

using fixtures::run_portico;

namespace {

const std::string six_lines = "BIOS\r\nTITLE.TXT\r\nMENU.TXT\r\nCLOSING.TXT\r\ndoor\r\nDOORS.LST\r\n";

class Startup : public testing::Test {
protected:
    void SetUp() override {
        board.write("PORTICO.CFG", six_lines);
        board.write("TITLE.TXT", "the title\r\n");
        board.write("MENU.TXT", "the menu\r\n");
        board.write("CLOSING.TXT", "the closing screen\r\n");
    }

    // A start from the sysop's shell: what stands on the console once the program ended.
    struct visit {
        int exit_code = -1;
        std::string screen;
    };

    visit run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        fixtures::run_options o;
        o.args = std::move(args);
        o.cwd = board.path();
        o.env = std::move(env);
        o.env.emplace("WIKDEBUG", "");
        o.env.emplace("CAPFILE", "");
        fixtures::pty_console console(o);
        visit v;
        v.exit_code = console.wait_exit(30000);
        v.screen = console.screen_text();
        return v;
    }

    static bool has(const visit& v, std::string_view text) {
        return v.screen.find(text) != std::string::npos;
    }

    fixtures::temp_dir board;
};

TEST_F(Startup, SecondArgumentDecidesTheHost) {
    // The start's messages are cleared by the title; the write-back at the end stays on
    // the screen and names the host's file.
    struct kind_case {
        std::string drop;
        std::string writer;  // what the caller is written back with; PCBoard: nothing yet
    };
    const kind_case cases[] = {
        {"c:\\bbs\\door.sys", "write_door_sys"},
        {"C:\\BBS\\DOOR.SYS", "write_door_sys"},
        {"C:\\BBS\\SFDOORS.DAT", "write_sfdoors"},
        {"c:\\bbs\\sfdoors.dat", "write_sfdoors"},
        {"C:\\BBS\\CALLINFO.BBS", "write_callinfo"},
        {"/srv/bbs/userinfo.dat", "write_userinfo"},
        {"C:\\PCB", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop);
        visit r = run({"PORTICO.CFG", c.drop, "LOCAL"});
        EXPECT_EQ(r.exit_code, 0) << r.screen;
        for (std::string_view writer :
             {"write_door_sys", "write_sfdoors", "write_callinfo", "write_userinfo"})
            EXPECT_EQ(has(r, "placeholder: " + std::string(writer) + "\n"), writer == c.writer)
                << r.screen;
    }
}

TEST_F(Startup, HostBatchIsNormalisedFromTheConfiguration) {
    struct batch_case {
        std::string line;
        std::string batch;
    };
    const batch_case cases[] = {{"door", "DOOR.BAT"},
                                {"C:\\PCB\\DOOR.BAT", "C:\\PCB\\DOOR.BAT"},
                                {"C:\\PCB.V14\\DOOR.BAT", "C:\\PCB.BAT"},
                                {"DOOR.CMD", "DOOR.CMD.BAT"},
                                {"door.cmd.bat", "DOOR.BAT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        board.write("PORTICO.CFG", "BIOS\r\nTITLE.TXT\r\nMENU.TXT\r\nCLOSING.TXT\r\n" + c.line +
                                       "\r\nDOORS.LST\r\n");
        visit r = run({"PORTICO.CFG", "DOOR.SYS", "LOCAL"});
        EXPECT_TRUE(has(r, "[door list DOORS.LST] [host batch " + c.batch + "]")) << r.screen;
    }
}

TEST_F(Startup, MissingConfigurationIsARunTimeError) {
    for (std::string_view config : {"NOSUCH.CFG", "NONE", "/no/such/dir/portico.cfg"}) {
        SCOPED_TRACE(config);
        visit r = run({std::string(config), "DOOR.SYS", "LOCAL"});
        EXPECT_EQ(r.exit_code, 99);
        bool missing_dir = config[0] == '/';
        EXPECT_TRUE(has(r, missing_dir ? "Runtime error: 3 PC=" : "Runtime error: 2 PC="))
            << r.screen;
        EXPECT_FALSE(has(r, "Version 2.00"));
    }
    visit none = run({});
    EXPECT_EQ(none.exit_code, 99);
    EXPECT_TRUE(has(none, "Runtime error: 2 PC=")) << none.screen;
}

TEST_F(Startup, ShortLongAndBinaryConfigurationsRun) {
    struct config_case {
        std::string name;
        std::string contents;
        std::string batch;
    };
    const config_case cases[] = {
        {"four lines", "BIOS\r\nTITLE.TXT\r\nMENU.TXT\r\nCLOSING.TXT\r\n", ".BAT"},
        {"empty", "", ".BAT"},
        {"long lines", std::string(1000, 'x') + "\r\n" + std::string(300, 'T') +
                           "\r\nMENU.TXT\r\nC\r\ndoor\r\n" + std::string(600, 'L') + "\r\n",
         "DOOR.BAT"},
        {"binary", std::string("\x00\xff\x1b[2J\r\n\x07\x08\r\nMENU.TXT\r\n\x01\r\nd\x80\r\n", 29),
         "D\xC3\x87.BAT"},  // CP437 80h is shown as U+00C7
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board.write("PORTICO.CFG", c.contents);
        visit r = run({"PORTICO.CFG", "DOOR.SYS", "LOCAL"});
        EXPECT_EQ(r.exit_code, 0) << r.screen;
        EXPECT_TRUE(has(r, "[host batch " + c.batch + "]")) << r.screen;
    }
}

TEST_F(Startup, CaptureFileForOtherHostsOpensWithWikdebugInAnyCase) {
    struct capture_case {
        std::string drop;
        std::string wikdebug;
        bool captured;
    };
    const capture_case cases[] = {{"DOOR.SYS", "on", true},
                                  {"DOOR.SYS", "ON", true},
                                  {"DOOR.SYS", "off", false},
                                  {"C:\\PCB", "on", false},
                                  {"C:\\PCB", "ON", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop + " " + c.wikdebug);
        std::string capture = board.at("TRACE.OUT");
        std::remove(capture.c_str());
        fixtures::run_options o;
        o.args = {"PORTICO.CFG", c.drop, "LOCAL"};
        o.cwd = board.path();
        o.env = {{"WIKDEBUG", c.wikdebug}, {"CAPFILE", capture}};
        fixtures::run_result r = run_portico(o);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(board.exists("TRACE.OUT"), c.captured);
        if (c.captured) {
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
