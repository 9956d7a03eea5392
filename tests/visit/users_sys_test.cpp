// PCBoard's version, USERS.SYS carried through, and the drop-fault log's texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "platform/os/clock.h"
#include "visit/drop_fault_log.h"
#include "visit/users_sys.h"
#include "visit/visit_start.h"

using namespace visit;

namespace {

// A USERS.SYS with the given fixed-block size; block 3 has 2 entries of 4 bytes, block 4
// 3 entries of 5 bytes, block 5 6 + 1 bytes.
std::string users_sys_file(std::uint16_t fixed) {
    // The offsets match the block sizes: word 8 counts the 4-byte entries, words 10 and 12
    // multiply to 3 x 5 = 15, and words 31 and 33 add up to 6 + 1 = 7. With fixed = 218 the body
    // is 218 + 8 + 15 + 7 = 248 bytes and the file 288.
    std::string header(40, '\0');
    // Stores the low byte first, whatever the machine's own order: 300 goes in as 0x2C, then 0x01.
    // Writing single bytes also suits the odd offsets 31 and 33.
    auto word = [&](std::size_t at, std::uint16_t v) {
        header[at] = static_cast<char>(v & 0xFF);
        header[at + 1] = static_cast<char>(v >> 8);
    };
    word(6, fixed);
    word(8, 2);
    word(10, 3);
    word(12, 5);
    word(31, 6);
    word(33, 1);
    // The read mark starts at 0, so the 1 that the tests expect after a write-back is a real
    // change.
    header[39] = 0;
    std::string body;
    // Running letters instead of one fill byte, so that a lost or shifted byte shows up in the
    // comparison.
    for (int i = 0; i < fixed + 8 + 15 + 7; ++i) body += static_cast<char>('a' + i % 26);
    return header + body;
}

class UsersSys : public testing::Test {
  protected:
    void TearDown() override { platform::use_real_clock(); }
    // A PCBoard directory whose PCBOARD.DAT starts with `version_line`.
    void board(std::string_view version_line) {
        dir.write("pcb/PCBOARD.DAT", std::string(version_line) + "\r\nSYSOP\r\n");
        fixtures::reset_modules({"PORTICO.CFG", dir.at("pcb")});
        // Set after the reset, so that whatever the reset does to the module state cannot undo it.
        drop_path = dir.at("pcb");
    }

    fixtures::temp_dir dir;
};

// The number counts wherever it stands in the line. 14.5 by itself is not enough for pcb_145: with
// no USERS.SYS in the directory the board is treated as pcb_14x.
TEST_F(UsersSys, VersionLineDecides) {
    struct version_case {
        std::string line;
        pcboard_version version;
    };
    const version_case cases[] = {
        {"PCBoard Version 14.0", pcboard_version::pcb_14x},
        {"something 14.1 ", pcboard_version::pcb_14x},
        {"v14.2", pcboard_version::pcb_14x},
        {"Version 14.5 without its USERS.SYS", pcboard_version::pcb_14x},
        {"Version 15.0", pcboard_version::pcb_none},
        {"", pcboard_version::pcb_none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        board(c.line);
        check_pcboard_version();
        EXPECT_EQ(pcb_version, c.version);
    }
    // This directory is never created, so there is no PCBOARD.DAT to take a version from.
    fixtures::reset_modules({"PORTICO.CFG", dir.at("nopcb")});
    drop_path = dir.at("nopcb");
    check_pcboard_version();
    EXPECT_EQ(pcb_version, pcboard_version::pcb_none);
    EXPECT_FALSE(dir.exists("DRPFAULT.ERR"));
}

TEST_F(UsersSys, Version145CarriesUsersSysThroughWithTheReadMark) {
    for (std::uint16_t fixed :
         {std::uint16_t{218}, std::uint16_t{300}}) {  // 300: larger than usual, held whole
        SCOPED_TRACE(fixed);
        std::string original = users_sys_file(fixed);
        dir.write("pcb/USERS.SYS", original);
        board("Version 14.5");
        check_pcboard_version();
        EXPECT_EQ(pcb_version, pcboard_version::pcb_145);
        // The file on disk is replaced between check and write, so the original can only come back
        // from the image held in memory since the check.
        dir.write("pcb/USERS.SYS", "overwritten meanwhile");
        EXPECT_EQ(write_users_sys(dir.at("pcb/USERS.SYS")), 0);
        std::string expected = original;
        expected[39] = 1;
        EXPECT_EQ(dir.read("pcb/USERS.SYS"), expected);
    }
}

TEST_F(UsersSys, EveryByteGoesBackWhateverTheHeaderSays) {
    // Headers whose sizes do not add up to the file: bytes behind the declared blocks, and
    // block sizes whose 16-bit products and sums wrap.
    auto file = [](std::uint16_t w10, std::uint16_t w12, std::uint16_t w31, std::size_t size) {
        std::string bytes = users_sys_file(0).substr(0, 40);
        auto word = [&](std::size_t at, std::uint16_t v) {
            bytes[at] = static_cast<char>(v & 0xFF);
            bytes[at + 1] = static_cast<char>(v >> 8);
        };
        word(6, 0);
        word(8, 0);
        word(10, w10);
        word(12, w12);
        word(31, w31);
        // Word 33 is 1 only beside a nonzero word 31, which gives the last case its sum of 65535 +
        // 1 = 65536, or 0 in 16 bits.
        word(33, w31 ? 1 : 0);
        // size is that of the whole file, header included: 58 leaves 18 bytes of body, 8 more than
        // the 2 x 5 declared.
        for (std::size_t i = 40; i < size; ++i) bytes += static_cast<char>(i * 7);
        return bytes;
    };
    const std::pair<std::string, std::string> cases[] = {
        {"42 bytes, no blocks", file(0, 0, 0, 42)},
        {"58 bytes, 10 declared", file(2, 5, 0, 58)},
        {"65535 x 65535 wraps to 1", file(65535, 65535, 0, 60)},
        {"65535 + 1 wraps to 0", file(0, 0, 65535, 47)},
    };
    for (const auto& [name, original] : cases) {
        SCOPED_TRACE(name);
        dir.write("pcb/USERS.SYS", original);
        board("Version 14.5");
        check_pcboard_version();
        // Without pcb_145 there is no held image to compare, so the test stops here.
        ASSERT_EQ(pcb_version, pcboard_version::pcb_145);
        EXPECT_EQ(write_users_sys(dir.at("pcb/USERS.SYS")), 0);
        std::string expected = original;
        expected[39] = 1;
        EXPECT_EQ(dir.read("pcb/USERS.SYS"), expected);
    }
}

TEST_F(UsersSys, FileTooLargeToHoldIsNeverWrittenBack) {
    // The extra bytes behind the declared blocks are one more than the limit. The version then
    // falls back to pcb_14x, as on a 14.5 board without USERS.SYS, and no cut-off remainder is
    // kept that a write-back could put in place of the full file.
    std::string original = users_sys_file(218) + std::string(users_sys_rest_limit + 1, 'z');
    dir.write("pcb/USERS.SYS", original);
    board("Version 14.5");
    check_pcboard_version();
    EXPECT_EQ(pcb_version, pcboard_version::pcb_14x);
    EXPECT_TRUE(users_sys.rest.empty());
}

TEST_F(UsersSys, ShortFileGoesBackAsRead) {
    // Cuts the file inside the fixed block: the 40-byte header and 60 of the declared 218 bytes.
    // It must go back at 100 bytes, not padded to the declared size.
    std::string original = users_sys_file(218).substr(0, 100);
    dir.write("pcb/USERS.SYS", original);
    board("Version 14.5");
    check_pcboard_version();
    ASSERT_EQ(pcb_version, pcboard_version::pcb_145);
    EXPECT_EQ(write_users_sys(dir.at("pcb/USERS.SYS")), 0);
    std::string expected = original;
    expected[39] = 1;
    EXPECT_EQ(dir.read("pcb/USERS.SYS"), expected);
    // A directory that does not exist gives 3, the DOS code for a path not found.
    EXPECT_EQ(write_users_sys(dir.at("no/dir/USERS.SYS")), 3);
}

// The prefix follows from the range of the code, the text from the code itself. A code without a
// text of its own shows its number behind the prefix, as 107 does, while 0, 250 and negative codes
// lie outside the ranges and are UNKNOWN.
TEST(DropFaultLog, ErrorTexts) {
    struct text_case {
        std::int16_t code;
        std::string_view text;
    };
    constexpr text_case cases[] = {
        {0, "UNKNOWN: 0"},
        {250, "UNKNOWN: 250"},
        {-5, "UNKNOWN: -5"},
        {1, "DOS: 1"},
        {2, "DOS: File not found"},
        {4, "DOS: Too many open files, (Increase FILES=xx in config.sys)"},
        {17, "DOS: Can't rename across drives"},
        {101, "I/O: Disk write error, Disk Full maybe full"},
        {107, "I/O: 107"},
        {159, "CRITICAL: Printer out of paper"},
        {199, "CRITICAL: 199"},
        {207, "FATAL: Bad floating point operation"},
        {249, "FATAL: 249"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_text(c.code), c.text) << c.code;
}

TEST(DropFaultLog, EntriesAreAppended) {
    fixtures::temp_dir dir;
    // The log is looked for in the current directory, so the test moves into its own before
    // anything is logged.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    fixtures::reset_modules();
    io_status = 0;
    // Status 0 means no fault: the call returns true and does not even create the log.
    EXPECT_TRUE(log_drop_fault("C:\\BBS\\DOOR.SYS", "1"));
    EXPECT_FALSE(dir.exists("DRPFAULT.ERR"));
    io_status = 2;
    EXPECT_FALSE(log_drop_fault("C:\\BBS\\DOOR.SYS", "1"));
    // The second argument picks the wording, "1" for a failed read and "2" for a failed write.
    // This entry must follow the first, not replace it.
    io_status = 5;
    EXPECT_FALSE(log_drop_fault("C:\\PCB\\USERS.SYS", "2"));
    EXPECT_EQ(dir.read("DRPFAULT.ERR"),
              "Unable to read C:\\BBS\\DOOR.SYS\r\nFilename = C:\\BBS\\DOOR.SYS\r\n"
              "Error is = DOS: File not found\r\n"
              "Could not write C:\\PCB\\USERS.SYS\r\nFilename = C:\\PCB\\USERS.SYS\r\n"
              "Error is = DOS: File access denied, (Trying to write to an RO file or directory "
              "full)\r\n");
    // Leaves the temporary directory before dir is destroyed, so that the process does not stay in
    // it.
    ASSERT_EQ(::chdir("/"), 0);
    platform::use_real_clock();
}

}  // namespace
