// The translation table, display requests, the file-security list and moving files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <optional>

#include "caller/caller_state.h"
#include "caller/config_reader.h"
#include "caller/pcboard_dat.h"
#include "display/file_requests.h"
#include "fixtures/lock_holder.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "fixtures/typed_keys.h"
#include "platform/dos/dos_files.h"
#include "platform/os/clock.h"
#include "term/output.h"

using namespace display;
using namespace caller;

namespace {

// Runs command translation, file access checks and file copies against real files in a temporary
// directory that is also the working directory. SetUp resets the modules, starts a visit and
// writes a small command table, a news file and an empty security list. Tests then queue
// keystrokes in keys before a call that will prompt, make the call, and read back the screen text
// or the caller log. Settings live in module globals, so a test that resets the modules again has
// to build keys anew as well.
class FileRequests : public testing::Test {
  protected:
    void SetUp() override {
        // The table and NEWS.TXT are named without a directory, so they are found only while this
        // is the working directory.
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        fixtures::reset_modules();
        fixtures::start_visit(60);
        // A record holds a minimum level, the word to match and its replacement, and a semicolon
        // starts a comment. A replacement that starts with DISP- asks for a file to be shown, and
        // what follows the file name stays as the command.
        dir.write("WIKXMORE",
                  "; the board's own commands\r\n20 D DOOR 5   ; the doors\r\n"
                  "0 NEWS DISP-NEWS.TXT\r\n0 BULL DISP-MISSING.TXT G\r\n");
        dir.write("NEWS.TXT", "today's news\r\n");
        // The list has to exist even when empty: a list that is named but can't be opened ends the
        // process, as MissingSecurityListIsFatal shows.
        dir.write("FSEC.LST", "");
        support::savestr(file_security_file, dir.at("FSEC.LST"));
        support::savestr(caller_log, dir.at("CALLER"));
        keys.emplace();
    }
    void TearDown() override {
        keys.reset();
        // Leaves the temporary directory before the dir member is destroyed, which happens only
        // after TearDown.
        ASSERT_EQ(::chdir("/"), 0);
        platform::use_real_clock();
    }
    // xlat works in place on input_line and weighs records against security_level, so both are set
    // first and the result is read from input_line.
    std::string translated(std::string_view typed, int level) {
        security_level = static_cast<std::int16_t>(level);
        input_line = typed;
        xlat("WIKXMORE");
        return input_line.str();
    }

    fixtures::temp_dir dir;
    std::optional<fixtures::typed_keys> keys;
};

TEST_F(FileRequests, TranslationTable) {
    // Only the first word is replaced and the rest is kept: D becomes DOOR 5 and the X typed after
    // it follows.
    EXPECT_EQ(translated("D X", 20), "DOOR 5 X");
    EXPECT_EQ(translated("D X", 10), "D X");      // below the line's level
    EXPECT_EQ(translated("DOORS", 20), "DOORS");  // the whole word is compared
    EXPECT_EQ(translated("", 20), "");
    EXPECT_EQ(comment_char, ';');  // left so for every later read
    // Each request shown, or refused, waits for Enter before anything clears the screen.
    keys->type("\r\r");
    EXPECT_EQ(translated("NEWS", 0), "");  // shown, nothing left to do
    std::string shown = keys->shown();
    EXPECT_NE(shown.find("today's news\r\n"), std::string::npos);
    EXPECT_GT(shown.find("Press (Enter) to continue:"), shown.find("today's news"));
    // The refused file takes only the DISP- word with it, so the G behind it in the record is left
    // as the command.
    EXPECT_EQ(translated("BULL", 0), "G");
    shown = keys->shown();
    EXPECT_NE(shown.find("Rejected DISP request: MISSING.TXT"), std::string::npos);
    EXPECT_GT(shown.find("Press (Enter) to continue:"), shown.find("MISSING.TXT"));
    EXPECT_NE(dir.read("CALLER").find("      Rejected DISP request: MISSING.TXT"),
              std::string::npos);
}

TEST_F(FileRequests, LanguageVariantOfTheTable) {
    // With language set to L the table read is WIKXMOREL, the plain name with the language added;
    // clearing it brings the plain table back.
    dir.write("WIKXMOREL", "0 D DEUTSCH\r\n");
    language = "L";
    EXPECT_EQ(translated("D", 20), "DEUTSCH");
    language.clear();
    EXPECT_EQ(translated("D", 20), "DOOR 5");
    std::remove(dir.at("WIKXMORE").c_str());
    EXPECT_EQ(translated("D", 20), "D");  // no table: the word goes back unchanged
}

TEST_F(FileRequests, FileSecurityList) {
    dir.write("FSEC.LST",
              "# directory, pattern, level, password\r\n"
              "C:\\FILES,*.*,50,\r\n"
              ",SECRET.*,0,Sesame\r\n"
              ",FREE.TXT,0,FREE\r\n"
              ",HIGH.TXT,100,\r\n");
    user.expert_mode = 'Y';  // no pause after a refusal
    security_level = 60;
    EXPECT_TRUE(check_file_access("C:\\FILES\\ANY.ZIP", dir.at("FSEC.LST")));
    security_level = 10;
    EXPECT_FALSE(check_file_access("C:\\FILES\\ANY.ZIP", dir.at("FSEC.LST")));
    EXPECT_NE(keys->shown().find("Insufficient Download Security for (ANY.ZIP)"),
              std::string::npos);
    EXPECT_TRUE(check_file_access("D:\\OTHER\\ANY.ZIP", dir.at("FSEC.LST")));  // other dir
    // The password FREE lets the file through without asking: no keystroke is queued here.
    EXPECT_TRUE(check_file_access("FREE.TXT", dir.at("FSEC.LST")));
    EXPECT_FALSE(check_file_access("HIGH.TXT", dir.at("FSEC.LST")));

    keys->type("sesame\r");  // lower case: both sides are compared in upper case
    EXPECT_TRUE(check_file_access("SECRET.TXT", dir.at("FSEC.LST")));
    std::string shown = keys->shown();
    // The prompt names the record's pattern, not the requested file, and shows one dot for each of
    // the six letters typed.
    EXPECT_NE(shown.find("Enter password for (SECRET.*) access: ......"), std::string::npos);
    EXPECT_EQ(shown.find("sesame"), std::string::npos);  // never echoed

    keys->type("wrong\r");
    EXPECT_FALSE(check_file_access("SECRET.TXT", dir.at("FSEC.LST")));
    shown = keys->shown();
    EXPECT_NE(shown.find("Incorrect password (*****) for (SECRET.*)"), std::string::npos);
    EXPECT_EQ(shown.find("wrong"), std::string::npos);
    // The log gets the same masked text as the screen, so a mistyped password is not kept on disk
    // either.
    std::string log = dir.read("CALLER");
    EXPECT_NE(log.find("Incorrect password (*****) for (SECRET.*)"), std::string::npos);
    EXPECT_EQ(log.find("wrong"), std::string::npos);

    keys->type("\r");  // an empty answer refuses without a message
    EXPECT_FALSE(check_file_access("SECRET.TXT", dir.at("FSEC.LST")));
    EXPECT_EQ(keys->shown().find("Incorrect"), std::string::npos);
}

// Requests named with their directory, as DOS names or Linux paths, meet the records for
// that directory and those for any; case counts for neither.
TEST_F(FileRequests, FileSecurityListOnNamesWithADirectory) {
    // Directories come as a DOS path, a Linux path and a relative one with a trailing slash; an
    // empty directory field applies the pattern anywhere.
    dir.write("FSEC.LST",
              "C:\\FILES,*.*,50,\r\n"
              "/bbs/secret,*.*,100,\r\n"
              "bulls/,SYSOP.TXT,100,\r\n"
              ",HIGH.TXT,100,\r\n"
              ",*.EXE,80,\r\n");
    user.expert_mode = 'Y';  // no pause after a refusal
    struct access_case {
        std::string_view file;
        int level;
        bool allowed;
    };
    // A level equal to the record's is enough: TRADE.EXE is refused at 79 and allowed at 80.
    // Directories match whole, not by prefix, so /bbs/secretive is not held by /bbs/secret, and
    // C:\FILES does not cover its SUB directory. The pattern *.* also takes names without an
    // extension, such as notes.
    constexpr access_case cases[] = {
        {"C:\\FILES\\ANY.ZIP", 60, true},
        {"C:\\FILES\\ANY.ZIP", 10, false},
        {"c:\\files\\any.zip", 10, false},
        {"C:/FILES/ANY.ZIP", 10, false},
        {"C:\\FILES\\SUB\\ANY.ZIP", 10, true},
        {"D:\\OTHER\\ANY.ZIP", 10, true},
        {"/bbs/secret/SYSOP.TXT", 50, false},
        {"/bbs/secret/SYSOP.TXT", 100, true},
        {"/BBS/Secret/notes", 99, false},
        {"/bbs/secretive/notes", 10, true},
        {"bulls/SYSOP.TXT", 50, false},
        {"BULLS\\sysop.txt", 50, false},
        {"bulls/SYSOP.TXT", 100, true},
        {"other/SYSOP.TXT", 10, true},
        {"SYSOP.TXT", 10, true},
        {"/srv/bbs/high.txt", 50, false},
        {"HIGH.TXT", 99, false},
        {"HIGH.TXT", 100, true},
        {"doors/TRADE.EXE", 79, false},
        {"doors/trade.exe", 80, true},
        {"README.TXT", 0, true},
    };
    for (const auto& c : cases) {
        security_level = static_cast<std::int16_t>(c.level);
        EXPECT_EQ(check_file_access(c.file, dir.at("FSEC.LST")), c.allowed)
            << c.file << " at " << c.level;
    }
    security_level = 10;
    // Throws away what the refusals in the loop printed, so the search below sees only the next
    // message, which names the file without its directory.
    keys->shown();
    EXPECT_FALSE(check_file_access("/bbs/secret/SYSOP.TXT", dir.at("FSEC.LST")));
    EXPECT_NE(keys->shown().find("Insufficient Download Security for (SYSOP.TXT)"),
              std::string::npos);
}

// The list only restricts: a board that names none shows every file asked for.
TEST_F(FileRequests, NoSecurityListShowsTheFile) {
    // A list name that is empty or all blanks counts as no list, unlike a name whose file is
    // missing.
    EXPECT_TRUE(check_file_access("NEWS.TXT", ""));
    EXPECT_TRUE(check_file_access("NEWS.TXT", "   "));
    support::freestr(file_security_file);
    keys->type("\r");
    EXPECT_EQ(translated("NEWS", 0), "");
    EXPECT_NE(keys->shown().find("today's news"), std::string::npos);
}

TEST_F(FileRequests, MissingSecurityListIsFatal) {
    // The call ends the process, so it runs in a child. Its memory is lost to this test, but the
    // error file it writes stays on disk for the check below.
    EXPECT_EXIT(check_file_access("NEWS.TXT", dir.at("NOLIST")), testing::ExitedWithCode(99), "");
    EXPECT_NE(dir.read("$door.err").find("Error: [701] Can't open: " + dir.at("NOLIST")),
              std::string::npos);
}

TEST_F(FileRequests, MoveFile) {
    dir.write("EVENT.SYS", "batch");
    move_file(dir.at("EVENT.SYS"), dir.at("EVENT.BAT"));
    EXPECT_FALSE(dir.exists("EVENT.SYS"));
    EXPECT_EQ(dir.read("EVENT.BAT"), "batch");

    // Across file systems the rename fails and the file is copied, then removed.
    fixtures::temp_dir other("/dev/shm");
    dir.write("BIG", std::string(100000, 'b'));
    move_file(dir.at("BIG"), other.at("BIG"));
    EXPECT_FALSE(dir.exists("BIG"));
    EXPECT_EQ(other.read("BIG"), std::string(100000, 'b'));

    // Onto a disk that fills up: the partial copy goes, the source stays.
    dir.write("BIG2", std::string(100000, 'c'));
    // The limit belongs to the whole process, so the old value is kept and put back before later
    // tests write files.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered, so it can be raised again without privileges. Writing past
    // 50000 bytes of the 100000 then fails, and with SIGXFSZ ignored it fails as an ordinary write
    // error instead of killing the process.
    struct rlimit small = old;
    small.rlim_cur = 50000;
    ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    move_file(dir.at("BIG2"), other.at("BIG2"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, SIG_DFL);
    EXPECT_TRUE(dir.exists("BIG2"));
    EXPECT_FALSE(other.exists("BIG2"));
    EXPECT_NE(keys->shown().find("Sorry, no disk space for " + other.at("BIG2")),
              std::string::npos);
}

// Another node holds the source's bytes locked, so the read fails: the copy is not
// complete, and a move keeps the source and leaves no destination.
TEST_F(FileRequests, UnreadableSourceIsNotCopied) {
    ::setenv("RETRY_COUNT", "1", 1);
    // RETRY_COUNT is set only around this reset, so the modules must take it up here; a single
    // retry keeps the wait on the locked file short.
    fixtures::reset_modules();
    ::unsetenv("RETRY_COUNT");
    keys.emplace();
    fixtures::temp_dir other("/dev/shm");
    dir.write("EVENT.SYS", std::string(40000, 'e'));
    // The lock covers all 40000 bytes and lasts until node goes out of scope. Sharing is
    // deny-none, so opening the file is still allowed and it is the read that meets the lock.
    fixtures::lock_holder node(dir.at("EVENT.SYS"),
                               platform::access_read_write | platform::share_deny_none, 40000);
    EXPECT_FALSE(copy_file(dir.at("EVENT.SYS"), dir.at("COPY")));
    EXPECT_FALSE(dir.exists("COPY"));
    // The destination is on another file system, so the move can't be a plain rename and has to go
    // through the failing copy.
    move_file(dir.at("EVENT.SYS"), other.at("EVENT.BAT"));
    EXPECT_EQ(dir.read("EVENT.SYS"), std::string(40000, 'e'));
    EXPECT_FALSE(other.exists("EVENT.BAT"));
}

TEST_F(FileRequests, CopyNeedsMemory) {
    ::setenv("DOSMEM", "1024", 1);
    // The memory size is picked up during the reset, so the variable has to be set before it and
    // can be removed straight after.
    fixtures::reset_modules();
    ::unsetenv("DOSMEM");
    keys.emplace();
    // Even a one-byte source fails, so the buffer is asked for whatever the size of the file.
    dir.write("A", "a");
    EXPECT_FALSE(copy_file(dir.at("A"), dir.at("B")));
    EXPECT_NE(keys->shown().find("Can't allocate COPY_FILE buffer!"), std::string::npos);
    EXPECT_FALSE(copy_file(dir.at("NONE"), dir.at("B")));
}

}  // namespace
