// The door menu: choices, refusals with their messages and log lines, and the launch.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "fixtures/typed_keys.h"
#include "menu/door_menu.h"
#include "menu/menu_config.h"
#include "menu/startup.h"
#include "platform/line/host_note.h"
#include "platform/line/serial_line.h"
#include "platform/os/clock.h"

using namespace menu;

namespace {

// The search goes on one character past each match, so overlapping matches count as well: "aa" is
// found twice in "aaa".
int count(const std::string& text, std::string_view needle) {
    int n = 0;
    for (std::size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1))
        ++n;
    return n;
}

// An entry as the caller log holds it: the text padded with blanks, or cut, to 62 characters, then
// CR LF. That makes each entry 64 bytes, which tests rely on when they take the first entry of a
// log by position.
std::string log_line(std::string_view text) {
    std::string line(text);
    line.resize(62, ' ');
    return line + "\r\n";
}

class DoorMenu : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        // Eleven doors; door 7 asks for level 60, door 8 for 60 minutes, door 9's batch
        // file is missing, door 10 has no words at all.
        std::string list;
        for (int n = 1; n <= 11; ++n) {
            std::string name = "doors/d" + std::to_string(n) + ".bat";
            if (n == 7) name += " 0 60";
            if (n == 8) name += ",60,";
            if (n == 2) name += " 30 20";
            if (n == 10) name.clear();
            list += name + "\r\n";
            if (n != 9 && n != 10)
                dir.write("doors/d" + std::to_string(n) + ".bat",
                          "door " + std::to_string(n) + "\r\n");
        }
        dir.write("DOORS.LST", list);
        dir.write("MENU.TXT", "THE MENU\r\n");
        start({"PORTICO.CFG", "DOOR.SYS"});
    }
    void start(std::vector<std::string> args) {
        keys.reset();
        fixtures::reset_modules(std::move(args));
        // The caller at the console: standard error is the sysop's, and takes notes.
        platform::line_expected = false;
        platform::init_host_note();
        fixtures::start_visit(45);
        caller::exit_mode = 'K';
        caller::user.security = 50;
        support::savestr(caller::caller_log, dir.at("CALLER"));
        menu_display = "MENU.TXT";
        door_list = "DOORS.LST";
        host_batch = dir.at("DOOR.BAT");
        keys.emplace();
    }
    void TearDown() override {
        keys.reset();
        ASSERT_EQ(::chdir("/"), 0);
        platform::use_real_clock();
        platform::line_expected = true;
        platform::init_host_note();
    }
    // What the program has noted for whoever started it, without its name.
    static std::string host_note() {
        std::string note = platform::host_note;
        for (std::size_t at = 0; (at = note.find("test_menu: ", at)) != std::string::npos;)
            note.erase(at, 11);
        return note;
    }
    // The menu run with these keys; what it showed.
    std::string run(std::string_view typed) {
        keys->type(typed);
        menu_loop();
        return keys->shown();
    }

    fixtures::temp_dir dir;
    // Optional, so that start() can drop it and build a new one for each session.
    std::optional<fixtures::typed_keys> keys;
};

TEST_F(DoorMenu, Choices) {
    struct choice_case {
        std::string typed;
        std::string batch;  // "" : no door opened
        bool goodbye;
        int menus;
        int prompts;  // the prompt shows once for each menu and again after an empty line
    };
    const choice_case cases[] = {
        {"3\r", "door 3\r\n", false, 1, 1},
        {"5Q\r", "door 5\r\n", false, 1, 1},
        {"Q5\r", "", false, 1, 1},
        {"GO\r", "", true, 1, 1},
        {"g\r", "", true, 1, 1},
        {"0\rQ\r", "", false, 2, 2},
        {"X\rq\r", "", false, 2, 2},
        {"\r\r3\r", "door 3\r\n", false, 1, 3},
        {"3;Q\r", "door 3\r\n", false, 1, 1},
        // The first number in the line chooses.
        {"1 2\r", "door 1\r\n", false, 1, 1},
        {"DOOR 3\r", "door 3\r\n", false, 1, 1},
        {"door 3\r", "door 3\r\n", false, 1, 1},
        {"D3X4\r", "door 3\r\n", false, 1, 1},
        {"DOOR\rQ\r", "", false, 2, 2},
        // An LF alone is an Enter; the LF of a CR LF is not another one.
        {"3\n", "door 3\r\n", false, 1, 1},
        {"X\r\nQ\r\n", "", false, 2, 2},
        {"\n\n3\n", "door 3\r\n", false, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::remove(dir.at("DOOR.BAT").c_str());
        start({"PORTICO.CFG", "DOOR.SYS"});
        std::string shown = run(c.typed);
        EXPECT_EQ(dir.exists("DOOR.BAT") ? dir.read("DOOR.BAT") : "", c.batch);
        EXPECT_EQ(caller::end_requested, c.goodbye);
        EXPECT_EQ(caller::exit_mode, c.goodbye ? 'G' : 'K');
        EXPECT_TRUE(menu_done);
        EXPECT_EQ(count(shown, "THE MENU"), c.menus);
        EXPECT_EQ(count(shown, "Enter the Door to open: (Q)uit,(G)oodbye? "), c.prompts);
    }
}

TEST_F(DoorMenu, CommandsBehindTheChoiceAreKeptForTheGoodbye) {
    // The menu acts on the part before the semicolon alone; Q is left unread in command_line_rest
    // after door 3 has opened.
    run("3;Q\r");
    EXPECT_EQ(command_line_rest, "Q");
}

TEST_F(DoorMenu, NumbersPastTheListAreNotFound) {
    struct past_case {
        std::string typed;
        std::string shown;
    };
    // Cut to 16 bits, 65537 would be 1, and cut to 32 bits so would 4294967297; either would open
    // door 1. A number too big is held at 2147483647 instead, and the message shows that value.
    const past_case cases[] = {
        {"12", "Door 12 not found"},
        {"65537", "Door 65537 not found"},            // not door 1, as 16 bits would have it
        {"4294967297", "Door 2147483647 not found"},  // too big even for 32 bits
        {"2147483647", "Door 2147483647 not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        start({"PORTICO.CFG", "DOOR.SYS"});
        // The second Enter answers the pause after the refusal, and Q then leaves the menu that
        // comes back.
        std::string shown = run(c.typed + "\r\rQ\r");
        EXPECT_NE(shown.find(c.shown + ", Please Reenter your request...\r\n"), std::string::npos)
            << shown;
        EXPECT_FALSE(dir.exists("DOOR.BAT"));
    }
}

TEST_F(DoorMenu, PromptStandsOnRow23WithTheTime) {
    std::string shown = run("Q\r");
    // The escape sequence puts the cursor on row 23, column 2. The 45 minutes are those start()
    // gave the visit, none of them used yet.
    EXPECT_NE(shown.find("\x1b[23;2f(0 used, 45 left) Enter the Door to open: "), std::string::npos)
        << shown;
}

TEST_F(DoorMenu, RefusalsAndTheirLogLines) {
    // Five refusals, each followed by an extra Enter for its pause, then Q: five pauses, and six
    // menus with the first one.
    std::string shown = run("12\r\r7\r\r8\r\r9\r\r10\r\rQ\r");
    EXPECT_NE(shown.find("Door 12 not found, Please Reenter your request...\r\n"),
              std::string::npos);
    EXPECT_NE(shown.find("Insufficent security to open door .... \r\n"), std::string::npos);
    EXPECT_NE(shown.find("Insufficent time to open door .... \r\n"), std::string::npos);
    EXPECT_NE(shown.find("Door 9 not found, Please Reenter your request...\r\n"),
              std::string::npos);
    EXPECT_NE(shown.find("Door 10 not found, Please Reenter your request...\r\n"),
              std::string::npos);
    EXPECT_EQ(count(shown, "Press (Enter) to continue:"), 5);
    EXPECT_EQ(count(shown, "THE MENU"), 6);  // shown again after every refusal
    // The whole log is compared, which also shows that doors 12, 9 and 10, not found, leave no
    // entry. A refusal for time writes three: the door, the minutes left and the minutes needed.
    EXPECT_EQ(dir.read("CALLER"),
              log_line("      Insufficent security to open DOOR (doors/d7.bat) ") +
                  log_line("      Insufficent time to open DOOR (doors/d8.bat) ") +
                  log_line("        Minutes Left        = 45") +
                  log_line("        Time needed fo Door = 60"));
    EXPECT_FALSE(dir.exists("DOOR.BAT"));  // no empty batch file for a refused door
}

TEST_F(DoorMenu, OpeningIsLoggedUnlessLocal) {
    run("1\r");
    EXPECT_EQ(dir.read("CALLER"), log_line("      Opened DOOR (doors/d1.bat) at 12:00"));
    std::remove(dir.at("CALLER").c_str());
    start({"PORTICO.CFG", "DOOR.SYS", "LOCAL"});
    std::string shown = run("1\r");
    EXPECT_NE(shown.find("Opening door doors/d1.bat, Please wait .... \r\n"), std::string::npos);
    EXPECT_FALSE(dir.exists("CALLER"));
}

TEST_F(DoorMenu, BatchFileCopiedByteForByte) {
    // The sizes lie just below, at and just above 10000, and past twice that, so a copy made in
    // blocks meets short, full and several blocks. Size 0 shows that an empty batch file is still
    // a door: the copy must exist for stat to succeed.
    for (std::size_t size : {0u, 9999u, 10000u, 10001u, 25000u}) {
        SCOPED_TRACE(size);
        std::string bytes;
        // 131 is odd, so the pattern runs through all 256 byte values before it repeats (0, 131,
        // 6, ...), NUL, CR and LF included.
        for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(i * 131 % 256);
        dir.write("doors/d1.bat", bytes);
        ::chmod(dir.at("doors/d1.bat").c_str(), 0750);
        start({"PORTICO.CFG", "DOOR.SYS"});
        run("1\r");
        EXPECT_EQ(dir.read("DOOR.BAT"), bytes);
        struct stat st {};
        ASSERT_EQ(::stat(dir.at("DOOR.BAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0100, 0100u);  // an executable script stays executable
    }
}

TEST_F(DoorMenu, ShortWriteRemovesThePartialBatchFile) {
    dir.write("doors/d1.bat", std::string(25000, 'b'));
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 12000;  // a disk that fills up during the copy
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    std::string shown = run("1\rQ\r");
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, SIG_DFL);
    EXPECT_NE(shown.find("Error Opening door, Reenter your request!!\r\n"), std::string::npos);
    EXPECT_FALSE(dir.exists("DOOR.BAT"));
    EXPECT_FALSE(dir.exists("CALLER"));  // the door was not opened, and the log says nothing
    EXPECT_EQ(count(shown, "THE MENU"), 2);
    // Whoever started the program reads which file and why.
    EXPECT_EQ(host_note(), dir.at("DOOR.BAT") + ": File too large\n");
}

// A door's batch file that cannot be read is that door's failure, not the visit's: the
// menu comes back, and the file and the reason are named for the sysop.
TEST_F(DoorMenu, ReadErrorOfADoorsBatchFileFailsThatDoorAlone) {
    dir.write("DOORS.LST", "/proc/self/mem\r\ndoors/d2.bat\r\n");  // its first page: EIO
    std::string shown = run("1\r2\r");
    EXPECT_NE(shown.find("Error Opening door, Reenter your request!!\r\n"), std::string::npos)
        << shown;
    EXPECT_EQ(count(shown, "THE MENU"), 2);
    EXPECT_EQ(dir.read("DOOR.BAT"), "door 2\r\n");  // the next choice opens
    EXPECT_EQ(host_note(), "/proc/self/mem: Input/output error\n");
}

// A host batch file that cannot be made ends the program, naming that file and the
// directory its new contents were to be made in, not the door list read before.
TEST_F(DoorMenu, HostBatchThatCannotBeMadeIsNamedWithItsDirectory) {
    host_batch = dir.at("gone/DOOR.BAT");
    EXPECT_EXIT(run("1\r"), testing::ExitedWithCode(99), "");
    const std::string log = dir.read("$door.err");
    EXPECT_NE(log.find("\r\n " + dir.at("gone/DOOR.BAT") + ": no new file can be made in " +
                       dir.at("gone") + ": No such file or directory\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("DOORS.LST"), std::string::npos) << log;
}

TEST_F(DoorMenu, DoorListOddities) {
    std::string list = std::string("\x00\x01\xff\x7f", 4) + "\r\n" + std::string(300, 'L') +
                       "\r\n" + "doors/d3.bat " + std::string(200, '9') + "\r\n";
    dir.write("DOORS.LST", list);
    std::string shown = run("1\r\r2\r\r3\r\rQ\r");
    EXPECT_EQ(count(shown, "not found, Please Reenter your request..."), 2);
    // 200 digits ask more minutes than any caller has, not none.
    EXPECT_NE(shown.find("Insufficent time to open door"), std::string::npos);
    EXPECT_FALSE(dir.exists("DOOR.BAT"));
    // Here the 20 digits stand in the second place, the level, so door 1 is refused for security
    // rather than time.
    dir.write("DOORS.LST", "doors/d3.bat 0 " + std::string(20, '9') + "\r\ndoors/d3.bat x y\r\n");
    start({"PORTICO.CFG", "DOOR.SYS"});
    shown = run("1\r\r2\rQ\r");
    EXPECT_NE(shown.find("Insufficent security to open door"), std::string::npos);
    EXPECT_EQ(dir.read("DOOR.BAT"), "door 3\r\n");  // words without digits ask nothing
    dir.write("DOORS.LST", "");
    start({"PORTICO.CFG", "DOOR.SYS"});
    shown = run("1\r\rQ\r");
    EXPECT_NE(shown.find("Door 1 not found"), std::string::npos);
}

TEST_F(DoorMenu, NumbersTooBigForTheListKeepTheDoorShut) {
    struct locked_case {
        std::string line;
        std::string shown;
        std::string logged;  // after the out-of-range line
    };
    // The last case would slip through if cut to 32 bits: 4294967296 becomes 0 minutes and
    // 4294967346 becomes level 50. Both its numbers are too big, yet the refusal is for security,
    // which is checked before time.
    const locked_case cases[] = {
        {"doors/d1.bat 0 99999999999", "Insufficent security to open door .... ",
         "      Insufficent security to open DOOR (doors/d1.bat) "},
        {"doors/d1.bat 99999999999", "Insufficent time to open door .... ",
         "      Insufficent time to open DOOR (doors/d1.bat) "},
        {"doors/d1.bat 4294967296 4294967346", "Insufficent security to open door .... ",
         "      Insufficent security to open DOOR (doors/d1.bat) "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        dir.write("DOORS.LST", "doors/d2.bat\r\n" + c.line + "\r\n");
        std::remove(dir.at("CALLER").c_str());
        start({"PORTICO.CFG", "DOOR.SYS"});
        // Well above the usual 50, so that a refusal for security comes from the number out of
        // range and not from a low level.
        caller::user.security = 255;
        std::string shown = run("2\r\rQ\r");
        EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
        EXPECT_FALSE(dir.exists("DOOR.BAT"));
        std::string log = dir.read("CALLER");
        // The first 64 bytes are one whole entry, so the warning about the list must come before
        // the refusal.
        EXPECT_EQ(log.substr(0, 64), log_line("      Number out of range in line 2 of DOORS.LST"));
        EXPECT_NE(log.find(log_line(c.logged)), std::string::npos) << log;
    }
}

TEST_F(DoorMenu, OnlyARegularFileOfABatchFilesSizeIsADoor) {
    // Opening a FIFO to read normally blocks until a writer comes, and none does here, so the menu
    // must turn it down without waiting.
    ASSERT_EQ(::mkfifo(dir.at("doors/fifo").c_str(), 0600), 0);
    // The limit itself is still allowed: a file of exactly door_batch_limit bytes opens, one byte
    // more is refused.
    dir.write("doors/huge.bat", std::string(door_batch_limit + 1, 'x'));
    dir.write("doors/limit.bat", std::string(door_batch_limit, 'y'));
    struct file_case {
        std::string name;
        std::string logged;  // empty: the door opens
    };
    const file_case cases[] = {
        {"/dev/zero", "      Can't open DOOR (/dev/zero): not a regular file"},
        {"doors/fifo", "      Can't open DOOR (doors/fifo): not a regular file"},
        {"doors", "      Can't open DOOR (doors): not a regular file"},
        {"doors/huge.bat", "      Can't open DOOR (doors/huge.bat): larger than 4 MiB"},
        {"doors/limit.bat", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("DOORS.LST", c.name + "\r\n");
        std::remove(dir.at("CALLER").c_str());
        std::remove(dir.at("DOOR.BAT").c_str());
        start({"PORTICO.CFG", "DOOR.SYS"});
        // An opened door ends the menu by itself; a refused one needs an Enter for the pause and
        // then Q.
        std::string shown = run(c.logged.empty() ? "1\r" : "1\r\rQ\r");
        if (c.logged.empty()) {
            EXPECT_EQ(dir.read("DOOR.BAT").size(), static_cast<std::size_t>(door_batch_limit));
            continue;
        }
        // The caller is told no more than that the door was not found; the actual reason goes to
        // the log, as its single entry.
        EXPECT_NE(shown.find("Door 1 not found, Please Reenter your request..."),
                  std::string::npos);
        EXPECT_FALSE(dir.exists("DOOR.BAT"));
        EXPECT_EQ(dir.read("CALLER"), log_line(c.logged));
    }
}

}  // namespace
