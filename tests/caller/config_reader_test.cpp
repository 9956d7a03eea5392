// The configuration reader's line and field readers, and PCBOARD.DAT.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "caller/caller_state.h"
#include "caller/config_reader.h"
#include "caller/pcboard_dat.h"
#include "caller/pcbsys_exchange.h"
#include "comm/uart_driver.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "fixtures/test_board.h"
#include "platform/os/clock.h"
#include "support/capture.h"
#include "support/fatal.h"
#include "term/output.h"

using namespace caller;

namespace {

class ConfigReader : public testing::Test {
  protected:
    // Closing here keeps a file that a test left open from reaching the next one.
    void TearDown() override {
        closefile();
        platform::use_real_clock();
    }
    // The reset comes before openfile, since it would otherwise wipe the reader state that the
    // open sets up. The helper returns void because ASSERT_TRUE can only be used in such a
    // function.
    void open(std::string_view contents) {
        fixtures::reset_modules();
        dir.write("cfg", contents);
        openfile(dir.at("cfg"));
        ASSERT_TRUE(config_open_ok);
    }

    fixtures::temp_dir dir;
};

TEST_F(ConfigReader, LineReaders) {
    open(
        "   value   # note\r\n  value  \r\n-1\r\nYES\r\ny\r\n\r\n  42\r\n42 \r\n-7\r\nabc\r\n"
        "123456789012\r\nlast");
    // A comment is cut off at its # together with the blanks before it, and leading blanks go as
    // well.
    EXPECT_EQ(read_text(255), "value");
    EXPECT_EQ(read_text(255), "value  ");  // no comment: the trailing blanks stay
    EXPECT_TRUE(read_flag());
    EXPECT_TRUE(read_flag());
    EXPECT_FALSE(read_flag());  // lower case y
    EXPECT_FALSE(read_flag());  // empty
    // Leading blanks are accepted here, unlike the trailing one in the next line of the file.
    EXPECT_EQ(read_number(), 42);
    EXPECT_EQ(read_number(), 0);  // a trailing blank is not a number
    EXPECT_EQ(read_number(), -7);
    EXPECT_EQ(read_number(), 0);
    EXPECT_EQ(read_number(), 0);       // 123456789 does not fit 16 bits
    EXPECT_EQ(read_raw(255), "last");  // no final line end
    EXPECT_TRUE(config_eof());
    // Past the end the text readers return the single character 0x1A, again on each call, while a
    // flag reads as false and a number as 0. A caller that needs to tell the end from a real value
    // has to look for that mark or ask config_eof.
    EXPECT_EQ(read_raw(255), "\x1a");
    EXPECT_EQ(read_text(10), "\x1a");
    EXPECT_FALSE(read_flag());
    EXPECT_EQ(read_number(), 0);
}

TEST_F(ConfigReader, FileWithoutLineEndsIsOneLine) {
    open("one two three");
    EXPECT_EQ(read_raw(255), "one two three");
    EXPECT_EQ(read_raw(255), "\x1a");
}

TEST_F(ConfigReader, FieldReaders) {
    open(
        "ABCDEFGHIJKLM,c:\\files\\,# a comment line\r\n  12 levels,x\r\n"
        "last,next\nafter\n");
    // With a limit of ten, the value keeps its first nine characters and the last one read: A to
    // I, then M. The whole field is still consumed, so the next read starts after the comma.
    EXPECT_EQ(read_field(10), "ABCDEFGHIM");
    // A directory comes back in upper case and without its closing backslash.
    EXPECT_EQ(read_dir_field(), "C:\\FILES");
    // A number field takes the leading 12 and drops the text behind it, where read_number would
    // give 0 for a line with anything after the digits.
    EXPECT_EQ(read_number_field(), 12);  // the comment line was skipped
    EXPECT_EQ(read_field(10), "x");
    EXPECT_EQ(read_field(10), "last");
    EXPECT_EQ(read_field(10), "next");  // a line feed ends a value too
    EXPECT_EQ(read_field(10), "after");
    EXPECT_EQ(read_field(10), "\x1a");
}

TEST_F(ConfigReader, SecondOpenWarns) {
    open("a\r\n");
    dir.write("second", "b\r\n");
    // The first file is still open, so this open prints a warning; stdout_of keeps it off the
    // test's own output. The read that follows shows that the second file has taken over.
    fixtures::stdout_of([&] { openfile(dir.at("second")); });
    EXPECT_EQ(read_raw(5), "b");
    openfile("");
    EXPECT_FALSE(config_open_ok);
}

using fixtures::pcboard_dat;

class PcboardDat : public testing::Test {
  protected:
    void TearDown() override { platform::use_real_clock(); }
    // The map goes from line number, counted from 1, to the text of that line. The reset points
    // the system directory at the written file and has to come before the read, which fills the
    // state it clears. The result is what the read printed.
    std::string read(std::map<int, std::string> lines) {
        dir.write("pcb/PCBOARD.DAT", pcboard_dat(std::move(lines)));
        fixtures::reset_modules({"PORTICO.CFG", dir.at("pcb")});
        return fixtures::stdout_of([] { read_pcboard_dat(); });
    }
    fixtures::temp_dir dir;
};

TEST_F(PcboardDat, Settings) {
    std::string console = read({{1, "*** PCBoard Version 14.5 ***"},
                                {2, "THE SYSOP"},
                                {5, "-1"},
                                {29, "C:\\PCB\\USERS"},
                                {30, "C:\\PCB\\CALLER"},
                                {52, "  COM2"},
                                {57, "Y"},
                                {89, "3"},
                                {90, "-1"},
                                {91, "3"},
                                {94, "Demo Board"},
                                {96, ".LZH1"},
                                {97, "DOOR 5"},
                                {106, "F10 TEXT"},
                                {110, "37"},
                                {111, "1"},
                                {112, "-1"},
                                {113, "02:00 # the event"},
                                {114, "5"},
                                {119, "1"}});
    EXPECT_EQ(*sysop_name, "THE SYSOP");
    EXPECT_TRUE(local_graphics);
    EXPECT_EQ(*users_file, "C:\\PCB\\USERS");
    EXPECT_EQ(*caller_log, "C:\\PCB\\CALLER3");  // the node's own log
    EXPECT_EQ(com_port, 2);
    EXPECT_TRUE(ignore_cts);
    EXPECT_EQ(keyboard_timeout, 3);
    EXPECT_TRUE(network);
    EXPECT_EQ(*node_name, "3");
    EXPECT_EQ(*board_name, "Demo Board");
    // The extension is held to four characters, so the 1 of .LZH1 is dropped.
    EXPECT_EQ(archive_ext, ".LZH");
    EXPECT_EQ(*fkey_text[0], "DOOR 5");
    EXPECT_EQ(*fkey_text[9], "F10 TEXT");
    EXPECT_EQ(caller::color_number_table[0], "0;1;37");
    EXPECT_TRUE(event_enabled);
    EXPECT_EQ(event_start, "02:00");
    EXPECT_EQ(event_lead, 5);
    EXPECT_EQ(printer_port, 1);
    EXPECT_EQ(max_conference, 0);
    EXPECT_EQ(console.find("Warning"), std::string::npos);  // characters 21-22 are 14
    ::unsetenv("CAPFILE");
    // Uses the network flag and node name just read from the file. CAPFILE is unset first because
    // it would override the name built from them.
    build_door_names();
    EXPECT_EQ(support::capture_path, "DEBUG3.OUT");
}

TEST_F(PcboardDat, OtherVersionsWarnAndPortNone) {
    std::string console = read({{1, "*** PCBoard Version 15.0 ***"}, {52, "NONE"}});
    EXPECT_NE(console.find("Warning: not tested with this version of PCBoard!"), std::string::npos);
    EXPECT_EQ(com_port, 0);
    EXPECT_FALSE(network);
}

TEST_F(PcboardDat, ShortFileGivesDefaults) {
    dir.write("pcb/PCBOARD.DAT", "*** PCBoard Version 14.0 ***\r\nSYSOP");
    fixtures::reset_modules({"PORTICO.CFG", dir.at("pcb")});
    fixtures::stdout_of([] { read_pcboard_dat(); });
    EXPECT_EQ(*sysop_name, "SYSOP");
    EXPECT_FALSE(users_file);  // past the end a setting keeps its default: none
    EXPECT_FALSE(event_enabled);
    EXPECT_EQ(keyboard_timeout, 0);
    EXPECT_EQ(archive_ext, ".ZIP");
}

TEST_F(PcboardDat, MissingOrGarbledColoursKeepTheDefault) {
    // A file cut to 100 lines, and colour lines that are no colour: the default colour
    // goes out, never the end mark or the garbage inside an escape sequence.
    std::string cut;
    for (int n = 1; n <= 100; ++n) cut += (n == 97 ? "DOOR 5" : "") + std::string("\r\n");
    const std::pair<std::string, std::string> cases[] = {
        {"cut to 100 lines", cut},
        {"garbled", pcboard_dat({{110, "3\x1b[2J"}, {111, "\x01"}})},
        {"empty", pcboard_dat({})},
    };
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        dir.write("pcb/PCBOARD.DAT", contents);
        fixtures::reset_modules({"PORTICO.CFG", dir.at("pcb")});
        std::string console = fixtures::stdout_of([] { read_pcboard_dat(); });
        EXPECT_EQ(color_number_table[0], "0");
        EXPECT_NE(console.find("\x1b[0m"), std::string::npos) << console;
        EXPECT_EQ(console.find('\x1a'), std::string::npos);
        if (name == "cut to 100 lines") {
            EXPECT_EQ(*fkey_text[0], "DOOR 5");
            EXPECT_FALSE(fkey_text[4]);  // line 101 is not in the file
        }
    }
}

TEST_F(PcboardDat, UsersFileThatIsNoNameNamesTheLine) {
    for (std::string line : {std::string(), std::string("\x01\x02garbage")}) {
        SCOPED_TRACE(testing::PrintToString(line));
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        dir.write("pcb/PCBOARD.DAT", pcboard_dat({{29, line}}));
        fixtures::reset_modules({"PORTICO.CFG", "PCB\\"});
        fixtures::stdout_of([] { read_pcboard_dat(); });
        // Removes the log of the previous pass, so the search below can only match this pass's
        // message.
        std::remove(dir.at(support::error_log_name).c_str());
        // EXPECT_EXIT runs the call in a child process. The test carries on after the exit and can
        // see what the child left on disk, but not what it changed in memory.
        EXPECT_EXIT(load_user(), testing::ExitedWithCode(99), "");
        EXPECT_NE(dir.read(support::error_log_name)
                      .find(" Error: [9,999] Can't open: PCB\\PCBOARD.DAT line 29\r\n"),
                  std::string::npos)
            << dir.read(support::error_log_name);
        ASSERT_EQ(::chdir("/"), 0);
    }
}

TEST_F(PcboardDat, BinaryAndOversizedFilesAreReadAsFarAsTheyGo) {
    std::string binary;
    // The factor is odd, so each run of 256 bytes holds every byte value once, control characters
    // and end marks included. The product is unsigned and may wrap, which does not disturb its
    // remainder by 256.
    for (unsigned i = 0; i < (1u << 20); ++i) binary += static_cast<char>(i * 7919u % 256u);
    for (const std::string& contents : {binary, pcboard_dat({}) + std::string(1 << 20, 'x')}) {
        dir.write("pcb/PCBOARD.DAT", contents);
        fixtures::reset_modules({"PORTICO.CFG", dir.at("pcb")});
        fixtures::stdout_of([] { read_pcboard_dat(); });
        EXPECT_FALSE(config_buffer);  // closed again
        // A proper entry such as 0;1;37 takes six characters; the bound shows that a megabyte of
        // junk does not end up in the table.
        EXPECT_LE(caller::color_number_table[0].size(), 12u);
    }
}

TEST_F(PcboardDat, MissingFileIsFatal) {
    fixtures::reset_modules({"PORTICO.CFG", dir.at("nopcb")});
    // The directory is changed inside the child, so its error log lands in the temporary directory
    // and the test's own directory stays put. Should the change fail, nothing is read and the
    // expected exit code does not come.
    EXPECT_EXIT(
        {
            if (::chdir(dir.path().c_str()) == 0) read_pcboard_dat();
        },
        testing::ExitedWithCode(99), "");
    EXPECT_TRUE(std::filesystem::exists(dir.at(support::error_log_name)));
}

TEST_F(PcboardDat, SevenBitCallers) {
    fixtures::reset_modules({"PORTICO.CFG", dir.at("pcb")});
    dir.write("pcb/PCBOARD.DAT", pcboard_dat({}));
    // Set after the reset, which would blank it, and before the read, which turns the '7' into bit
    // stripping.
    pcbsys.graphics_mode = '7';
    fixtures::stdout_of([] { read_pcboard_dat(); });
    EXPECT_TRUE(caller::strip_bit7);
}

}  // namespace
