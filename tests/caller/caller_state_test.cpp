// The caller state as the program starts, from its command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "fixtures/module_state.h"
#include "platform/os/clock.h"
#include "support/capture.h"
#include "support/log_output.h"
#include "term/output.h"
#include "visit/toolkit_start.h"

using namespace caller;

namespace {

// The fixture has no SetUp: the command line and the environment are what is under test, so each
// test prepares them and then calls reset_modules itself.
class CallerState : public testing::Test {
  protected:
    void TearDown() override { platform::use_real_clock(); }
};

TEST_F(CallerState, CommandLineSetsNamesAndModes) {
    struct start_case {
        std::vector<std::string> args;
        std::string config, system, pcbsys, door_bat;
        char exit_mode;
        bool no_pause;
    };
    const start_case cases[] = {
        {{}, "", "", "\\PCBOARD.SYS", "\\$DOOR.BAT", '-', false},
        {{"menu.cfg", "C:\\"}, "menu.cfg", "C:", "C:\\PCBOARD.SYS", "C:\\$DOOR.BAT", '-', false},
        {{"m", "D:\\PCB"},
         "m",
         "D:\\PCB",
         "D:\\PCB\\PCBOARD.SYS",
         "D:\\PCB\\$DOOR.BAT",
         '-',
         false},
        {{"m", "c:\\pcb", "2G"},
         "m",
         "c:\\pcb",
         "C:\\PCB\\PCBOARD.SYS",
         "C:\\PCB\\$DOOR.BAT",
         '2',
         true},
        {{"m", "c:\\pcb", "G"},
         "m",
         "c:\\pcb",
         "C:\\PCB\\PCBOARD.SYS",
         "C:\\PCB\\$DOOR.BAT",
         'G',
         false},
        {{"m", "c:\\pcb", "XYG"},
         "m",
         "c:\\pcb",
         "C:\\PCB\\PCBOARD.SYS",
         "C:\\PCB\\$DOOR.BAT",
         'X',
         false},
        {{"m", "c:\\pcb", "2g"},
         "m",
         "c:\\pcb",
         "C:\\PCB\\PCBOARD.SYS",
         "C:\\PCB\\$DOOR.BAT",
         '2',
         false},
        {{"m", "/srv/bbs", "LOCAL"},
         "m",
         "/srv/bbs",
         "/SRV/BBS\\PCBOARD.SYS",
         "/SRV/BBS\\$DOOR.BAT",
         'L',
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "no arguments");
        fixtures::reset_modules(c.args);
        EXPECT_EQ(config_file, c.config);
        EXPECT_EQ(system_dir, c.system);
        EXPECT_EQ(pcbsys_path, c.pcbsys);
        EXPECT_EQ(door_bat_path, c.door_bat);
        EXPECT_EQ(exit_mode, c.exit_mode);
        EXPECT_EQ(no_pause, c.no_pause);
        // The third argument is also kept whole: "XYG" stays the command word although the exit
        // mode takes only its X.
        EXPECT_EQ(command_word, c.args.size() > 2 ? c.args[2] : "");
    }
}

TEST_F(CallerState, InitialImagesSayLocalAt19200) {
    fixtures::reset_modules({"m", "c:\\pcb"});
    // Comparing the record as raw bytes checks the place of its fields as well as their values, so
    // padding or a moved field shows up.
    const auto* bytes = reinterpret_cast<const char*>(&pcbsys);
    std::string image(bytes, sizeof pcbsys);
    // Bytes 13 to 17 and 18 to 22 touch, with no separator between them. The rest is blank, number
    // fields included, so the user number at bytes 23 and 24 starts as 0x2020, which is 8224, and
    // not as 0.
    std::string expected(144, ' ');
    expected.replace(0, 2, "-1");
    expected.replace(13, 5, "19200");
    expected.replace(18, 5, "Local");
    EXPECT_EQ(image, expected);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&user), sizeof user),
              std::string(400, '\0'));
    EXPECT_EQ(pcbsys_len1, 144);
    EXPECT_EQ(pcbsys_len2, 0);
    EXPECT_EQ(kit_version, "3.40 of 04-01-91");
    EXPECT_EQ(program_name, "Transom");
    EXPECT_TRUE(local_mode);
    EXPECT_FALSE(end_requested);
    EXPECT_EQ(protocol_index, -99);
    EXPECT_EQ(activity_code, '0');
    EXPECT_EQ(term::line_count, 0);
    // An assertion, because the next line dereferences the value. The log name starts present but
    // empty, while users_file starts with no value at all.
    ASSERT_TRUE(caller_log.has_value());
    EXPECT_EQ(*caller_log, "");
    EXPECT_FALSE(users_file.has_value());
    EXPECT_EQ(archive_ext, ".ZIP");
}

// One value of each kind is changed: flags, a string, an optional name, a field of the user record
// and a counter belonging to the terminal module. A second reset with the same arguments has to
// undo them all, or one test would leak into the next.
TEST_F(CallerState, ReinitialisingUndoesAVisit) {
    fixtures::reset_modules({"m", "c:\\pcb"});
    end_requested = true;
    caller_name = "SOMEONE";
    network = true;
    support::savestr(node_name, "3");
    user.security = 40;
    term::line_count = 500;
    fixtures::reset_modules({"m", "c:\\pcb"});
    EXPECT_FALSE(end_requested);
    EXPECT_TRUE(caller_name.empty());
    EXPECT_FALSE(network);
    EXPECT_FALSE(node_name.has_value());
    EXPECT_EQ(user.security, 0);
    EXPECT_EQ(term::line_count, 0);
}

TEST_F(CallerState, DebugSwitchIsExactlyOnAndSurvivesTheCallerState) {
    struct debug_case {
        const char* value;
        bool on;
    };
    for (const auto& c : {debug_case{"ON", true}, {"on", false}, {"ON ", false}, {"", false}}) {
        ::setenv("WIKDEBUG", c.value, 1);
        fixtures::reset_modules();
        EXPECT_EQ(support::debug_trace, c.on) << c.value;
        // Running the initialiser again without a module reset shows that it leaves the debug
        // switch as it was set.
        init_caller_state();
        EXPECT_EQ(support::debug_trace, c.on) << c.value;
        EXPECT_EQ(support::log_output, nullptr);
    }
    ::unsetenv("WIKDEBUG");
}

TEST_F(CallerState, ComspecComesFromTheEnvironment) {
    ::setenv("COMSPEC", "/bin/sh", 1);
    fixtures::reset_modules();
    EXPECT_EQ(comspec, "/bin/sh");
    ::unsetenv("COMSPEC");
    // The variable is gone but the module still holds /bin/sh, so this reset must replace the old
    // value with an empty one.
    fixtures::reset_modules();
    EXPECT_EQ(comspec, "");
}

TEST_F(CallerState, DoorNamesAndCaptureFile) {
    ::unsetenv("CAPFILE");
    fixtures::reset_modules();
    // Set before build_door_names, which puts the number in front of the archive extension: 7 and
    // .ZIP give 7.ZIP.
    user.file_number = 7;
    build_door_names();
    EXPECT_EQ(scratch_name, "7.ZIP");
    EXPECT_EQ(mail_name, "7.ZIP");
    EXPECT_EQ(resource_name, "\\$DOOR.RES");
    EXPECT_EQ(support::capture_path, "DEBUG.OUT");

    network = true;
    support::savestr(node_name, "3");
    build_door_names();
    EXPECT_EQ(support::capture_path, "DEBUG3.OUT");

    ::setenv("CAPFILE", "/tmp/trace.out", 1);
    // CAPFILE is taken as it stands and wins over the default name; node 3 is still set here but
    // is not worked into it.
    build_door_names();
    EXPECT_EQ(support::capture_path, "/tmp/trace.out");
    ::unsetenv("CAPFILE");
}

TEST(HostImages, FieldsReadAndWriteLittleEndianAndBlankPadded) {
    pcbsys_rec rec;
    std::memset(&rec, 0, sizeof rec);
    rec.user_number = 0x1234;
    rec.credit_minutes = -2;
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&rec)[23], 0x34);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&rec)[24], 0x12);
    EXPECT_EQ(static_cast<std::int16_t>(rec.credit_minutes), -2);
    // The sum crosses zero, -2 + 5 = 3, so the sign has to survive both the read from the record
    // and the write back.
    rec.credit_minutes += 5;
    EXPECT_EQ(static_cast<std::int16_t>(rec.credit_minutes), 3);
    set_field(rec.full_name, "JOHN DOE");
    // The length is given because the field is filled to its full width, 8 letters and 17 blanks,
    // with no end mark.
    EXPECT_EQ(std::string(rec.full_name.data(), 25), "JOHN DOE" + std::string(17, ' '));
    EXPECT_EQ(field_text(rec.full_name), "JOHN DOE");
    // Twenty characters are cut to the 15 the field holds.
    set_field(rec.first_name, std::string(20, 'X'));
    EXPECT_EQ(field_text(rec.first_name), std::string(15, 'X'));
    rec.display_flag = {' ', '0'};
    EXPECT_FALSE(flag_on(rec.display_flag));
    rec.display_flag = {'-', '1'};
    EXPECT_TRUE(flag_on(rec.display_flag));
}

}  // namespace
