// The buffered record reader and the node list built on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "fixtures/typed_keys.h"
#include "platform/dos/dos_files.h"
#include "platform/os/clock.h"
#include "support/dos_memory.h"
#include "support/strings.h"
#include "sysop/node_status.h"
#include "sysop/record_file.h"

using namespace sysop;

namespace {

// Records of four bytes holding their own number, and the file of the first n of them.
std::string numbered(int n) {
    std::string s = std::to_string(n);
    return std::string(4 - s.size(), '0') + s;
}

std::string numbered_file(int records) {
    std::string out;
    for (int n = 0; n < records; ++n) out += numbered(n);
    return out;
}

std::string node_record(std::string_view status, std::string_view node, std::string_view name,
                        std::string_view city) {
    return support::pad_to(status, 2) + support::pad_to(node, 2) + support::pad_to(name, 25) +
           support::pad_to(city, 24);
}

class RecordFile : public testing::Test {
  protected:
    void SetUp() override { fixtures::reset_modules(); }
    void TearDown() override { platform::use_real_clock(); }

    // The next record as text, or "end" when none came.
    std::string next(rec_file& f) {
        char rec[4];
        rec_read(f, rec);
        return rec_status ? "end" : std::string(rec, 4);
    }
    // Record n of the file on disk changed behind the reader's back: a read that still
    // gives the old bytes came from the buffer.
    void change_on_disk(int n) {
        std::string bytes = dir.read("RECS");
        bytes.replace(static_cast<std::size_t>(n) * 4, 4, "new!");
        dir.write("RECS", bytes);
    }

    fixtures::temp_dir dir;
};

TEST_F(RecordFile, FillsTakeCapacityRecordsInTurn) {
    dir.write("RECS", numbered_file(45) + "xyz");  // the cut-short last record is no record
    rec_file f;
    rec_open(f, dir.at("RECS"), 20, 4);
    ASSERT_FALSE(rec_status);
    EXPECT_EQ(next(f), "0000");
    change_on_disk(19);  // in the first fill
    change_on_disk(20);  // in the second
    for (int n = 1; n < 19; ++n) EXPECT_EQ(next(f), numbered(n));
    EXPECT_EQ(rec_position(f), 19);  // the 19th record, counted from 1
    EXPECT_EQ(next(f), "0019");
    EXPECT_EQ(next(f), "new!");
    for (int n = 21; n < 45; ++n) EXPECT_EQ(next(f), numbered(n));
    EXPECT_EQ(next(f), "end");
    EXPECT_EQ(next(f), "end");  // and stays at the end
    rec_close(f);
}

TEST_F(RecordFile, SeekingBackFillsFromAQuarterBefore) {
    dir.write("RECS", numbered_file(120));
    rec_file f;
    rec_open(f, dir.at("RECS"), 20, 4);
    for (int n = 0; n <= 40; ++n) next(f);  // the buffer now holds 40 to 59
    rec_seek(f, 30);
    EXPECT_EQ(next(f), "0030");
    EXPECT_EQ(rec_position(f), 31);
    change_on_disk(25);
    change_on_disk(24);
    rec_seek(f, 25);  // the look-back fill began at 25
    EXPECT_EQ(next(f), "0025");
    rec_seek(f, 24);
    EXPECT_EQ(next(f), "new!");
    // Forwards there is no look-back: the fill starts at the record wanted.
    rec_seek(f, 80);
    EXPECT_EQ(next(f), "0080");
    change_on_disk(99);
    change_on_disk(79);
    rec_seek(f, 99);
    EXPECT_EQ(next(f), "0099");
    rec_seek(f, 79);
    EXPECT_EQ(next(f), "new!");
    rec_seek(f, 119);
    EXPECT_EQ(next(f), "0119");
    EXPECT_EQ(next(f), "end");
    rec_seek(f, 200);  // beyond the end
    EXPECT_EQ(next(f), "end");
    rec_seek(f, 3);  // and back again after the end
    EXPECT_EQ(next(f), "0003");
    rec_close(f);
}

TEST_F(RecordFile, BufferLimitAndAFailedOpen) {
    const std::uint32_t free_before = support::dos_maxavail();
    dir.write("NODES", "");
    rec_file f;
    rec_open(f, dir.at("NODES"), 2000, 53);
    EXPECT_EQ(f.capacity, 65024 / 53);
    EXPECT_LE(f.buffer_size, rec_buffer_limit);
    EXPECT_EQ(next(f), "end");
    rec_close(f);
    EXPECT_EQ(support::dos_maxavail(), free_before);  // the buffer went back

    rec_file missing;
    rec_open(missing, dir.at("NO-SUCH-FILE"), 20, 53);
    EXPECT_TRUE(rec_status);
    EXPECT_EQ(missing.handle, -1);
    EXPECT_FALSE(missing.buffer);
    EXPECT_EQ(next(missing), "end");
    rec_close(missing);
    EXPECT_EQ(support::dos_maxavail(), free_before);
}

class NodeList : public testing::Test {
  protected:
    void SetUp() override {
        fixtures::reset_modules();
        fixtures::start_visit(60);
        support::savestr(caller::node_status_file, dir.at("NODES.DAT"));
        keys.emplace();  // after the reset, which forgets the capture file's name
    }
    void TearDown() override { platform::use_real_clock(); }

    fixtures::temp_dir dir;
    std::optional<fixtures::typed_keys> keys;
};

const std::string list_head =
    "\r\nNode          Status                     Caller\r\n"
    "----   ---------------------   -------------------------\r\n";

TEST_F(NodeList, ColumnsStatusTextsAndSkippedRecords) {
    struct list_case {
        std::string name;
        std::string file;
        std::string lines;  // after the head
    };
    const list_case cases[] = {
        {"three, the second empty",
         node_record("A", "1 ", "JOHN DOE", "ANYTOWN, ST") + node_record("R3", "  ", "NOBODY", "") +
             node_record("U", "3 ", "JANE ROE", "ELSEWHERE"),
         " 1     Available for Chat      JOHN DOE - ANYTOWN, ST\x1b[K\r\n"
         " 3     Unavailable for Chat    JANE ROE - ELSEWHERE\x1b[K\r\n"},
        {"every code",
         node_record(" ", "1 ", "A", "") + node_record("D", "2 ", "B", "") +
             node_record("L", "3 ", "C", "") + node_record("R", "4 ", "D", "") +
             node_record("T", "5 ", "E", "") + node_record("E", "6 ", "F", "") +
             node_record("G", "7 ", "G", "") + node_record("X", "8 ", "H", "") +
             node_record("Q", "10", "I", ""),
         " 1     No Caller this Node     A\x1b[K\r\n"
         " 2     Out of Code in Door     B\x1b[K\r\n"
         " 3     Auto Logoff Pending     C\x1b[K\r\n"
         " 4     Chat Request Sent       D\x1b[K\r\n"
         " 5     Transferring a File     E\x1b[K\r\n"
         " 6     Entering a Message      F\x1b[K\r\n"
         " 7     Chatting with Group     G\x1b[K\r\n"
         " 8     Drop to DOS Pending     H\x1b[K\r\n"
         " 10    Chatting with Node      I\x1b[K\r\n"},
        // A city that begins with a blank is not shown; neither is a record cut short.
        {"blank city, short last record",
         node_record("A", "1 ", "JOHN DOE", " LEADING BLANK") +
             node_record("A", "2 ", "X", "Y").substr(0, 40),
         " 1     Available for Chat      JOHN DOE\x1b[K\r\n"},
        {"empty file", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("NODES.DAT", c.file);
        node_status_list();
        EXPECT_EQ(keys->shown(), list_head + c.lines);
    }
}

TEST_F(NodeList, NoFileNoList) {
    EXPECT_FALSE(node_status_list());
    support::savestr(caller::node_status_file, "");
    EXPECT_FALSE(node_status_list());
    EXPECT_EQ(keys->shown(), "");
    dir.write("NODES.DAT", "");
    support::savestr(caller::node_status_file, dir.at("NODES.DAT"));
    EXPECT_TRUE(node_status_list());  // the heading, over no nodes
}

TEST_F(NodeList, FileTheDoorMayNotWriteIsReadAtOnce) {
    // The host holds the file open denying writes to others (as a read-only file would
    // refuse them): the list is read without a refused open or a pause.
    dir.write("NODES.DAT", node_record("A", "2", "ANN", ""));
    platform::dos_result held = platform::open_file(
        dir.at("NODES.DAT"), platform::access_read | platform::share_deny_write);
    ASSERT_TRUE(held.ok());
    std::int64_t before = platform::monotonic_ms();
    std::string console = fixtures::stdout_of([] { node_status_list(); });
    EXPECT_EQ(console.find("DOS error"), std::string::npos) << console;
    EXPECT_LT(platform::monotonic_ms() - before, 3000);
    EXPECT_NE(keys->shown().find("Available for Chat"), std::string::npos) << keys->shown();
    platform::close_file(static_cast<int>(held.value));
}

TEST_F(NodeList, NoAtMoreStopsTheListAndClosesTheFile) {
    std::string file;
    for (int n = 1; n <= 30; ++n)
        file += node_record("A", std::to_string(n), "CALLER " + std::to_string(n), "");
    dir.write("NODES.DAT", file);
    caller::user.page_length = 6;
    caller::exit_mode = 'K';  // no time prefix before "More:"
    const std::uint32_t free_before = support::dos_maxavail();
    keys->type("N\r");
    node_status_list();
    std::string shown = keys->shown();
    EXPECT_NE(shown.find("CALLER 4\x1b[K"), std::string::npos) << shown;
    EXPECT_NE(shown.find("More:"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("CALLER 5\x1b[K"), std::string::npos) << shown;
    EXPECT_EQ(support::dos_maxavail(), free_before);  // closed, its buffer given back
}

TEST_F(NodeList, RandomBytesListWithoutHarm) {
    std::mt19937 random(53);
    for (std::size_t size : {1u, 52u, 53u, 5300u, 66000u}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (char& b : bytes) b = static_cast<char>(random());
        dir.write("NODES.DAT", bytes);
        node_status_list();
        std::string shown = keys->shown();
        EXPECT_EQ(shown.substr(0, list_head.size()), list_head);
        // Never more lines than whole records.
        std::size_t lines = 0;
        for (std::size_t p = shown.find("\x1b[K\r\n"); p != std::string::npos;
             p = shown.find("\x1b[K\r\n", p + 1))
            ++lines;
        EXPECT_LE(lines, size / 53);
    }
}

}  // namespace
