// PCBOARD.SYS and the USERS record, read and written back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/pcbsys_exchange.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "platform/os/clock.h"

using namespace caller;

namespace {

// A PCBOARD.SYS image naming caller `number`, in conference 3, of `size` bytes.
std::string pcbsys_file(std::size_t size, std::uint16_t number = 2, char first = 'J') {
    // Built with at least 144 bytes so that the replacements below stay in range, then cut to the
    // wanted size at the end: a 128-byte image loses its last 16 bytes only then.
    std::string bytes(std::max<std::size_t>(size, 144), 'x');
    bytes.replace(0, 2, "-1");
    bytes.replace(18, 5, "2400 ");
    bytes[11] = 'Y';
    // Low byte first. This lets a number stand for text in the field: 8224 is 0x2020, two blanks,
    // and 12589 is 0x312D, the characters -1.
    bytes[23] = static_cast<char>(number & 0xFF);
    bytes[24] = static_cast<char>(number >> 8);
    bytes.replace(25, 15, "JOHN           ");
    bytes.replace(80, 4, "    ");
    bytes.replace(84, 25, "JOHN DOE                 ");
    // Has to follow the full name, which would overwrite it; a blank here makes a name that starts
    // with nothing.
    bytes[84] = first;
    bytes.resize(size);
    return bytes;
}

// Each record differs in its filler letter, level and conference, so a test can tell which one was
// read. Caller numbers count from 1: caller 2 gets the record with filler b, level 11 and
// conference 1.
std::string users_file_of(int records) {
    std::string bytes;
    for (int r = 0; r < records; ++r) {
        std::string rec(400, static_cast<char>('a' + r));
        rec[107] = static_cast<char>(10 + r);  // level
        rec[191] = 5;                          // expired level
        rec[192] = static_cast<char>(r);       // conference
        rec.replace(185, 6, "991231");         // expires 1999-12-31
        bytes += rec;
    }
    return bytes;
}

class PcbsysExchange : public testing::Test {
  protected:
    // The error log $door.err goes to the current directory, so each test works inside its own
    // temporary one. TearDown leaves it again before the member is destroyed.
    void SetUp() override { ASSERT_EQ(::chdir(dir.path().c_str()), 0); }
    void TearDown() override {
        ASSERT_EQ(::chdir("/"), 0);
        platform::use_real_clock();
    }
    // The tests here do not read PCBOARD.DAT, so the users file and the highest conference are set
    // by hand, after the reset that would clear them. Without an exit mode the visit counts as
    // entered by the host.
    void start(std::string pcbsys_bytes, int records = 3, std::string exit_mode = "") {
        dir.write("pcb/PCBOARD.SYS", pcbsys_bytes);
        dir.write("pcb/USERS", users_file_of(records));
        std::vector<std::string> args = {"PORTICO.CFG", dir.at("pcb")};
        if (!exit_mode.empty()) args.push_back(exit_mode);
        fixtures::reset_modules(args);
        support::savestr(users_file, dir.at("pcb/USERS"));
        max_conference = 10;
    }
    std::string logged() { return dir.read("$door.err"); }

    fixtures::temp_dir dir;
};

TEST_F(PcbsysExchange, ReadCountsAndWriteBack) {
    struct size_case {
        std::size_t size;
        std::uint16_t len1, len2;
    };
    // The first 144 bytes are the record and what follows is a tail of at most 1000: 200 bytes
    // split into 144 and 56, while of 1200 the last 56 are not read.
    for (const auto& c :
         {size_case{128, 128, 0}, {144, 144, 0}, {200, 144, 56}, {1200, 144, 1000}}) {
        SCOPED_TRACE(c.size);
        std::string original = pcbsys_file(c.size);
        start(original);
        load_pcbsys();
        EXPECT_EQ(pcbsys_len1, c.len1);
        EXPECT_EQ(pcbsys_len2, c.len2);
        EXPECT_FALSE(local_mode);
        EXPECT_EQ(baud_text, "2400");
        EXPECT_TRUE(graphics_on);
        EXPECT_EQ(first_name, "JOHN");
        // Must follow load_pcbsys, which supplies the number of the record to read.
        load_user();
        EXPECT_EQ(caller_name, "JOHN DOE");
        save_pcbsys();
        std::string back = dir.read("pcb/PCBOARD.SYS");
        // What was read is what goes back, so the longest file comes out at 1144 bytes.
        std::string expected = original.substr(0, std::min<std::size_t>(c.size, 1144));
        // The conference word lies at bytes 142 and 143, which a 128-byte file does not have.
        if (c.size >= 144) {
            expected[142] = 1;  // record 2's conference
            expected[143] = 0;
        }
        EXPECT_EQ(back, expected);
    }
}

TEST_F(PcbsysExchange, ConferenceAbove255GoesBackAsTheHostWroteIt) {
    // The record's conference byte 255 says that the number is in its word: 300.
    std::string original = pcbsys_file(144);
    // 300 is 0x012C, so the bytes are 44 and 1.
    original[142] = static_cast<char>(300 & 0xFF);
    original[143] = static_cast<char>(300 >> 8);
    start(original);
    std::string users = dir.read("pcb/USERS");
    // Caller 2 owns the second record, which starts at byte 400.
    users[400 + 192] = static_cast<char>(255);
    users[400 + 398] = static_cast<char>(300 & 0xFF);
    users[400 + 399] = static_cast<char>(300 >> 8);
    dir.write("pcb/USERS", users);
    load_pcbsys();
    load_user();
    save_pcbsys();
    // The number goes back as 300 although max_conference is 10 here, so the written value does
    // not depend on the board's limit.
    EXPECT_EQ(dir.read("pcb/PCBOARD.SYS"), original);
}

TEST_F(PcbsysExchange, LoggedOffBlanksTheCallerPart) {
    start(pcbsys_file(144));
    load_pcbsys();
    load_user();
    save_pcbsys_logged_off();
    std::string back = dir.read("pcb/PCBOARD.SYS");
    EXPECT_EQ(back.substr(0, 9), pcbsys_file(144).substr(0, 9));
    // Blanks run from byte 9 to byte 127; the check does not look at the conference word beyond
    // them.
    EXPECT_EQ(back.substr(9, 119), std::string(119, ' '));
}

TEST_F(PcbsysExchange, NobodyLoggedInDeletesDoorBat) {
    struct nobody_case {
        std::string name;
        std::string file;
    };
    const nobody_case cases[] = {{"blank name", pcbsys_file(144, 2, ' ')},
                                 {"two blanks", pcbsys_file(144, 8224)},
                                 {"minus one", pcbsys_file(144, 12589)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.file);
        dir.write("pcb/$DOOR.BAT", "host batch");
        // The child deletes the batch file on disk, so the parent can check for it afterwards.
        EXPECT_EXIT(load_pcbsys(), testing::ExitedWithCode(99), "");
        EXPECT_FALSE(dir.exists("pcb/$DOOR.BAT"));
        EXPECT_NE(logged().find("Error: Not Logged In or Invalid User Number in PCBOARD.SYS! U="),
                  std::string::npos);
    }
    start(pcbsys_file(144, 8224), 3, "K");  // not entered by the host: the batch file stays
    dir.write("pcb/$DOOR.BAT", "host batch");
    EXPECT_EXIT(load_pcbsys(), testing::ExitedWithCode(99), "");
    EXPECT_TRUE(dir.exists("pcb/$DOOR.BAT"));
    EXPECT_NE(logged().find("U=8,224"), std::string::npos);
}

TEST_F(PcbsysExchange, ExpiryAndConference) {
    // The clock is fixed because the expiry dates below are compared with today, 21 December 2026.
    platform::use_test_clock(2026, 12, 21, 12, 0, 0);
    start(pcbsys_file(144, 3));
    load_pcbsys();
    struct expiry_case {
        std::string date;
        bool checked;
        int level;
    };
    const expiry_case cases[] = {{"261221", true, 12},  // today: still the normal level
                                 {"261220", true, 5},   // yesterday: expired
                                 {"061220", true, 12},  // a leading 0 means none
                                 {"261220", false, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        std::string users = users_file_of(3);
        // Caller 3 has the third record, whose date starts at byte 185 within it and is written as
        // year, month, day in two digits each. Each pass rewrites the file, and load_user reads it
        // anew.
        users.replace(2 * 400 + 185, 6, c.date);
        dir.write("pcb/USERS", users);
        check_expiry = c.checked;
        load_user();
        EXPECT_EQ(security_level, c.level);
        EXPECT_EQ(current_conference, 2);
    }
    // The record says conference 2, now above the limit, so the caller falls back to conference 0.
    max_conference = 1;
    load_user();
    EXPECT_EQ(current_conference, 0);  // beyond the board's conferences
}

TEST_F(PcbsysExchange, RecordsAtTheEnd) {
    start(pcbsys_file(144, 4));  // record 4 of a 3-record file: nothing to read
    load_pcbsys();
    EXPECT_EXIT(load_user(), testing::ExitedWithCode(99), "");
    EXPECT_NE(logged().find("READ FAILURE"), std::string::npos);
    start(pcbsys_file(144, 4));
    load_pcbsys();
    // The record is filled by hand because there is none to load. Caller 4 belongs at byte 1200,
    // just where the three records end, so saving extends the file.
    std::memset(&user, 'n', sizeof user);
    save_user();  // appends a fourth record
    EXPECT_EQ(dir.read("pcb/USERS"), users_file_of(3) + std::string(400, 'n'));
    // The record index is the number less one in 16 bits, so 0 wraps to 65535. That is far past
    // the end and gives a different message from caller 4, whose record would start exactly there.
    start(pcbsys_file(144, 0));  // user number 0 reads record 65535
    load_pcbsys();
    std::remove(dir.at("$door.err").c_str());
    EXPECT_EXIT(load_user(), testing::ExitedWithCode(99), "");
    EXPECT_NE(logged().find("ATTEMPTED READ BEYOND EOF"), std::string::npos);
    EXPECT_NE(logged().find("N=65,535 EOF=3"), std::string::npos);
}

TEST_F(PcbsysExchange, OddFilesReadAsFarAsTheyGo) {
    // Ten bytes do not reach the name at byte 84, which stays blank as initialised.
    start(std::string(10, '\xff'));                               // a short binary PCBOARD.SYS
    EXPECT_EXIT(load_pcbsys(), testing::ExitedWithCode(99), "");  // no name: nobody
    start(pcbsys_file(144, 2));
    dir.write("pcb/USERS", users_file_of(2) + "partial");  // not a multiple of 400
    load_pcbsys();
    load_user();
    EXPECT_EQ(user.security, 11);
    // The second record is complete and is written back in place; the seven odd bytes behind it
    // must stay.
    save_user();
    EXPECT_EQ(dir.read("pcb/USERS"), users_file_of(2) + "partial");
}

}  // namespace
