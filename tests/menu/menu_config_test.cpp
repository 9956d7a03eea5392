// The menu configuration file and the host's batch-file name.
#include <gtest/gtest.h>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "menu/menu_config.h"
#include "menu/startup.h"
#include "platform/os/clock.h"

using namespace menu;

namespace {

// Runs the configuration reader on small files written to a scratch directory and checks the
// global settings it leaves. The fixture's read() writes the file, resets the modules, blanks the
// settings, reads the configuration and then forms the host's batch name, so a test can compare
// the globals straight away. The batch-name test takes these steps itself, because the node has to
// be set between the reading and the naming.
class MenuConfig : public testing::Test {
  protected:
    void TearDown() override { platform::use_real_clock(); }

    void read(std::string_view contents) {
        dir.write("menu.cfg", contents);
        fixtures::reset_modules({dir.at("menu.cfg"), "C:\\BBS\\DOOR.SYS"});
        init_menu();
        read_menu_config();
        name_host_batch();
    }

    fixtures::temp_dir dir;
};

TEST_F(MenuConfig, HostBatchIsNormalised) {
    struct batch_case {
        std::string_view line;
        std::string_view node;  // empty: a single-node board
        std::string_view batch;
    };
    // The rows fit one rule: upper-case the name, cut it at its first dot if it holds ".BAT", add
    // the node, then add ".BAT". So "door.bat" on node 3 goes DOOR.BAT, DOOR, DOOR3, DOOR3.BAT,
    // while DOOR.CMD has nothing to cut and keeps its own ending.
    constexpr batch_case cases[] = {
        {"door", "", "DOOR.BAT"},
        {"C:\\PCB\\DOOR.BAT", "", "C:\\PCB\\DOOR.BAT"},
        {"door.bat", "3", "DOOR3.BAT"},
        {"C:\\PCB.V14\\DOOR.BAT", "", "C:\\PCB.BAT"},
        {"DOOR.CMD", "", "DOOR.CMD.BAT"},
        {"door.bat", "", "DOOR.BAT"},
        {"/srv/bbs/door.bat", "12", "/SRV/BBS/DOOR12.BAT"},
        {"", "", ".BAT"},
        // Blanks around the name are no part of it.
        {"door ", "", "DOOR.BAT"},
        {" \tdoor.bat\t ", "3", "DOOR3.BAT"},
        {"   ", "", ".BAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The batch name is the fifth of six lines; the others are fillers that keep it in its
        // place.
        dir.write("menu.cfg", "BIOS\r\nT\r\nM\r\nC\r\n" + std::string(c.line) + "\r\nD\r\n");
        fixtures::reset_modules({dir.at("menu.cfg"), "C:\\BBS\\DOOR.SYS"});
        read_menu_config();
        // The board says that it runs several nodes after the configuration is read.
        if (!c.node.empty()) {
            caller::network = true;
            support::savestr(caller::node_name, c.node);
        }
        name_host_batch();
        EXPECT_EQ(host_batch, c.batch);
    }
}

TEST_F(MenuConfig, SixLinesAsWrittenAndNothingAfter) {
    // The door list is the sixth line, so it is the setting to watch for a seventh line read by
    // mistake or a lost last line without an end. Blanks stay in these settings, unlike in the
    // batch name.
    read("INTERRUPT \r\ntitle.txt\r\n Menu.Ans\r\nclose\r\ndoor\r\ndoors.lst  \r\nMORE\r\n");
    EXPECT_EQ(comm_mode, "INTERRUPT ");
    EXPECT_EQ(title_display, "title.txt");
    EXPECT_EQ(menu_display, " Menu.Ans");
    EXPECT_EQ(closing_display, "close");
    EXPECT_EQ(door_list, "doors.lst  ");
    read("INTERRUPT \r\ntitle.txt\r\n Menu.Ans\r\nclose\r\ndoor\r\ndoors.lst  \r\n");
    EXPECT_EQ(door_list, "doors.lst  ");
    read("INTERRUPT \ntitle.txt\n Menu.Ans\nclose\ndoor\ndoors.lst  ");  // LF only, no last end
    EXPECT_EQ(door_list, "doors.lst  ");
}

TEST_F(MenuConfig, MissingLinesAreEmpty) {
    read("BIOS\r\ntitle\r\nmenu\r\n");
    EXPECT_EQ(closing_display, "");
    // An absent name counts as an empty one and still gets its extension.
    EXPECT_EQ(host_batch, ".BAT");
    EXPECT_EQ(door_list, "");
    read("");
    EXPECT_EQ(comm_mode, "");
    EXPECT_EQ(door_list, "");
    read(
        "BIOS\r\ntitle\r\n\x1a"
        "menu\r\n");  // the end-of-file mark ends it
    EXPECT_EQ(title_display, "title");
    EXPECT_EQ(menu_display, "");
    EXPECT_EQ(host_batch, ".BAT");
}

TEST_F(MenuConfig, LongLinesKeepTheirFirst255Characters) {
    std::string long_line(300, 'T');
    // Both long lines pass the limit, by 45 and 145 characters, and each is followed by a short
    // one that shows reading resumes at the next line.
    read("BIOS\r\n" + long_line + "\r\nmenu\r\nclose\r\n" + std::string(400, 'd') + "\r\nlist\r\n");
    EXPECT_EQ(title_display, std::string(255, 'T'));
    EXPECT_EQ(menu_display, "menu");               // the rest of the long line is skipped
    EXPECT_EQ(host_batch, std::string(255, 'D'));  // ".BAT" does not fit
    EXPECT_EQ(door_list, "list");
}

TEST_F(MenuConfig, BinaryBytesAreKept) {
    // The length is given because the text starts with a zero byte, where a string built from the
    // bare literal would end.
    read(std::string("\x00\x01\xff\r\n\x1b[2J\r\nm\r\nc\r\nb\r\nl\r\n", 23));
    EXPECT_EQ(comm_mode, std::string("\x00\x01\xff", 3));
    EXPECT_EQ(title_display, "\x1b[2J");
    EXPECT_EQ(door_list, "l");
}

TEST_F(MenuConfig, InitMenuBlanksTheSettings) {
    fixtures::reset_modules();
    init_menu();
    // One blank, not an empty string: a line the file lacks must read as empty, so the reader
    // replaces this blank even then.
    for (auto* setting : menu_settings) EXPECT_EQ(*setting, " ");
    EXPECT_EQ(caller::program_name, "Portico");
    EXPECT_FALSE(menu_done);
}

}  // namespace
