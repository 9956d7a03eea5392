// The real portico binary, started the way hosts start it.
#include <gtest/gtest.h>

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

    fixtures::run_options options(std::vector<std::string> args,
                                  std::map<std::string, std::string> env = {}) {
        fixtures::run_options o;
        o.args = std::move(args);
        o.cwd = board.path();
        o.env = std::move(env);
        o.env.emplace("WIKDEBUG", "");
        o.env.emplace("CAPFILE", "");
        return o;
    }
    fixtures::run_result run(std::vector<std::string> args,
                             std::map<std::string, std::string> env = {}) {
        return run_portico(options(std::move(args), std::move(env)));
    }

    static bool has(const fixtures::run_result& r, std::string_view text) {
        return r.output.find(text) != std::string::npos;
    }

    fixtures::temp_dir board;
};

TEST_F(Startup, SecondArgumentDecidesTheHost) {
    struct kind_case {
        std::string drop;
        std::string reader;  // what the start-up reads the caller with
    };
    const kind_case cases[] = {
        {"c:\\bbs\\door.sys", "read_door_sys"},
        {"C:\\BBS\\DOOR.SYS", "read_door_sys"},
        {"C:\\BBS\\SFDOORS.DAT", "read_sfdoors"},
        {"c:\\bbs\\sfdoors.dat", "read_sfdoors"},
        {"C:\\BBS\\CALLINFO.BBS", "read_callinfo"},
        {"/srv/bbs/userinfo.dat", "read_userinfo"},
        {"C:\\PCB", "check_pcboard_version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop);
        fixtures::run_result r = run({"PORTICO.CFG", c.drop, "LOCAL"});
        EXPECT_EQ(r.exit_code, 0) << r.output;
        for (std::string_view reader : {"read_door_sys", "read_sfdoors", "read_callinfo",
                                        "read_userinfo", "check_pcboard_version"})
            EXPECT_EQ(has(r, "placeholder: " + std::string(reader) + "\r\n"), reader == c.reader);
        EXPECT_EQ(has(r, "placeholder: start_toolkit"), c.reader == "check_pcboard_version");
    }
}

TEST_F(Startup, LocalVisitShowsTitleMenuAndClosingAndEndsWithLevelZero) {
    fixtures::run_result r = run({"PORTICO.CFG", "DOOR.SYS", "LOCAL"});
    EXPECT_EQ(r.exit_code, 0);
    std::size_t title = r.output.find("\x1b[9;32f");
    std::size_t version = r.output.find("Version 2.00");
    std::size_t title_file = r.output.find("the title\r\n");
    std::size_t menu_file = r.output.find("the menu\r\n");
    std::size_t closing = r.output.find("the closing screen\r\n");
    ASSERT_NE(title, std::string::npos) << r.output;
    EXPECT_LT(title, version);
    EXPECT_LT(version, title_file);
    EXPECT_LT(title_file, menu_file);
    EXPECT_LT(menu_file, closing);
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
        fixtures::run_result r = run({"PORTICO.CFG", "DOOR.SYS", "LOCAL"});
        EXPECT_TRUE(has(r, "[door list DOORS.LST] [host batch " + c.batch + "]")) << r.output;
    }
}

TEST_F(Startup, MissingConfigurationIsARunTimeError) {
    struct missing_case {
        std::vector<std::string> args;
        std::string_view error;
    };
    const missing_case cases[] = {{{"NOSUCH.CFG", "DOOR.SYS", "LOCAL"}, "Runtime error: 2 PC="},
                                  {{"NONE", "DOOR.SYS", "LOCAL"}, "Runtime error: 2 PC="},
                                  {{"/no/such/dir/portico.cfg", "DOOR.SYS"}, "Runtime error: 3 PC="},
                                  {{}, "Runtime error: 2 PC="}};
    std::vector<fixtures::run_options> runs;
    for (const auto& c : cases) runs.push_back(options(c.args));
    std::vector<fixtures::run_result> results = fixtures::run_portico_all(runs);
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].exit_code, 99);
        EXPECT_TRUE(has(results[i], cases[i].error)) << results[i].output;
        EXPECT_FALSE(has(results[i], "Version 2.00"));
    }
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
         "D\x80.BAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        board.write("PORTICO.CFG", c.contents);
        fixtures::run_result r = run({"PORTICO.CFG", "DOOR.SYS", "LOCAL"});
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_TRUE(has(r, "[host batch " + c.batch + "]")) << r.output;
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
