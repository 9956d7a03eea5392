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
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "fixtures/typed_keys.h"
#include "platform/clock.h"
#include "term/output.h"

using namespace display;
using namespace caller;

namespace {

class FileRequests : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        fixtures::reset_modules();
        fixtures::start_visit(60);
        dir.write("WIKXMORE", "; the board's own commands\r\n20 D DOOR 5   ; the doors\r\n"
                              "0 NEWS DISP-NEWS.TXT\r\n0 BULL DISP-MISSING.TXT G\r\n");
        dir.write("NEWS.TXT", "today's news\r\n");
        dir.write("FSEC.LST", "");
        support::savestr(file_security_file, dir.at("FSEC.LST"));
        support::savestr(caller_log, dir.at("CALLER"));
        keys.emplace();
    }
    void TearDown() override {
        keys.reset();
        ASSERT_EQ(::chdir("/"), 0);
        platform::use_real_clock();
    }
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
    EXPECT_EQ(translated("D X", 20), "DOOR 5 X");
    EXPECT_EQ(translated("D X", 10), "D X");  // below the line's level
    EXPECT_EQ(translated("DOORS", 20), "DOORS");  // the whole word is compared
    EXPECT_EQ(translated("", 20), "");
    EXPECT_EQ(comment_char, ';');  // left so for every later read
    EXPECT_EQ(translated("NEWS", 0), "");  // shown, nothing left to do
    EXPECT_NE(keys->shown().find("today's news"), std::string::npos);
    EXPECT_EQ(translated("BULL", 0), "G");
    EXPECT_NE(keys->shown().find("Rejected DISP request: MISSING.TXT"), std::string::npos);
    EXPECT_NE(dir.read("CALLER").find("      Rejected DISP request: MISSING.TXT"),
              std::string::npos);
}

TEST_F(FileRequests, LanguageVariantOfTheTable) {
    dir.write("WIKXMOREL", "0 D DEUTSCH\r\n");
    language = "L";
    EXPECT_EQ(translated("D", 20), "DEUTSCH");
    language.clear();
    EXPECT_EQ(translated("D", 20), "DOOR 5");
    std::remove(dir.at("WIKXMORE").c_str());
    EXPECT_EQ(translated("D", 20), "D");  // no table: the word goes back unchanged
}

TEST_F(FileRequests, FileSecurityList) {
    dir.write("FSEC.LST", "# directory, pattern, level, password\r\n"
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
    EXPECT_TRUE(check_file_access("FREE.TXT", dir.at("FSEC.LST")));
    EXPECT_FALSE(check_file_access("HIGH.TXT", dir.at("FSEC.LST")));

    keys->type("sesame\r");  // lower case: both sides are compared in upper case
    EXPECT_TRUE(check_file_access("SECRET.TXT", dir.at("FSEC.LST")));
    std::string shown = keys->shown();
    EXPECT_NE(shown.find("Enter password for (SECRET.*) access: ......"), std::string::npos);
    EXPECT_EQ(shown.find("sesame"), std::string::npos);  // never echoed

    keys->type("wrong\r");
    EXPECT_FALSE(check_file_access("SECRET.TXT", dir.at("FSEC.LST")));
    shown = keys->shown();
    EXPECT_NE(shown.find("Incorrect password (*****) for (SECRET.*)"), std::string::npos);
    EXPECT_EQ(shown.find("wrong"), std::string::npos);
    std::string log = dir.read("CALLER");
    EXPECT_NE(log.find("Incorrect password (*****) for (SECRET.*)"), std::string::npos);
    EXPECT_EQ(log.find("wrong"), std::string::npos);

    keys->type("\r");  // an empty answer refuses without a message
    EXPECT_FALSE(check_file_access("SECRET.TXT", dir.at("FSEC.LST")));
    EXPECT_EQ(keys->shown().find("Incorrect"), std::string::npos);
}

TEST_F(FileRequests, MissingSecurityListIsFatal) {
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
    struct rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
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

TEST_F(FileRequests, CopyNeedsMemory) {
    ::setenv("DOSMEM", "1024", 1);
    fixtures::reset_modules();
    ::unsetenv("DOSMEM");
    keys.emplace();
    dir.write("A", "a");
    EXPECT_FALSE(copy_file(dir.at("A"), dir.at("B")));
    EXPECT_NE(keys->shown().find("Can't allocate COPY_FILE buffer!"), std::string::npos);
    EXPECT_FALSE(copy_file(dir.at("NONE"), dir.at("B")));
}

}  // namespace
