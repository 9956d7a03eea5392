// Text files: the line reader's rules, writing, and appending over an end-of-file mark.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "platform/os/clock.h"
#include "support/text_file.h"

using namespace support;

namespace {

// Takes text files through their whole life: assign_text gives the name, reset_text, rewrite_text
// or append_text opens, lines are read or written through a buffer, and close_text writes out what
// is left and returns the final result. The reader tests share lines_of, which collects lines
// until text_eof. The last test lets several processes append to one log and checks its bytes
// afterwards.
class TextFiles : public testing::Test {
  protected:
    void SetUp() override { fixtures::reset_modules(); }
    void TearDown() override { platform::use_real_clock(); }

    // Every line until the end of the file.
    std::vector<std::string> lines_of(std::string_view bytes, std::size_t buffer_size = 0) {
        dir.write("t.txt", bytes);
        text_file f;
        assign_text(f, dir.at("t.txt"));
        std::vector<char> big(buffer_size);
        // The buffer is lent between naming and opening the file. It belongs to this function, so
        // the file has to be closed before the function returns.
        if (buffer_size) set_text_buffer(f, big.data(), big.size());
        EXPECT_EQ(reset_text(f), 0);
        std::vector<std::string> lines;
        while (!text_eof(f)) lines.push_back(read_line(f));
        close_text(f);
        return lines;
    }

    fixtures::temp_dir dir;
};

using lines = std::vector<std::string>;

TEST_F(TextFiles, LineReaderRules) {
    struct reader_case {
        std::string bytes;
        lines expected;
    };
    const std::string long_line(300, 'x');
    // A line is cut at 255 characters and the rest is dropped, not returned as a line of its own.
    // The last case gives its length of 7 because a plain literal would end at the zero byte. The
    // literal with \x1a is split so that "def" is not read as more hex digits.
    const reader_case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},  // no final line end
        {"a\rb\r\n", {"ab"}},  // CR dropped wherever it stands
        {"abc\x1a"
         "def",
         {"abc"}},  // the mark ends the file
        {"", {}},
        {"\r\n\r\n", {"", ""}},
        {long_line + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
        {std::string("n\0l\x01\xff\r\n", 7), {std::string("n\0l\x01\xff", 5)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(lines_of(c.bytes), c.expected);
        // The same bytes through a buffer of 8704: the lines must not depend on how the file is
        // divided into reads.
        EXPECT_EQ(lines_of(c.bytes, 8704), c.expected);
    }
}

TEST_F(TextFiles, EndOfFileMarkReadsAsItself) {
    dir.write("t.txt", "abc\r\n\x1a");
    text_file f;
    assign_text(f, dir.at("t.txt"));
    ASSERT_EQ(reset_text(f), 0);
    EXPECT_EQ(read_line(f), "abc");
    EXPECT_TRUE(text_eof(f));
    // text_eof already reports the end here, so a loop that tests it first never sees the mark. A
    // read made anyway returns the mark and does not move past it.
    EXPECT_EQ(read_line(f), "\x1a");  // left unread
    EXPECT_EQ(read_line(f), "\x1a");
    close_text(f);
}

TEST_F(TextFiles, OpenResults) {
    text_file f;
    assign_text(f, dir.at("missing.txt"));
    // The results are DOS error codes: 2 for a missing file, also given for an empty name, and 3
    // for a missing directory.
    EXPECT_EQ(reset_text(f), 2);
    assign_text(f, "");
    EXPECT_EQ(reset_text(f), 2);
    assign_text(f, dir.at("no/such/dir/x.txt"));
    // A missing directory prints a diagnostic, which is caught here to keep it out of the test's
    // own output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(reset_text(f), 3);
    testing::internal::GetCapturedStdout();
}

TEST_F(TextFiles, RewriteWritesLinesWithCrLf) {
    text_file f;
    assign_text(f, dir.at("out.txt"));
    ASSERT_EQ(rewrite_text(f), 0);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(write_line(f, "line " + std::to_string(i)), 0);
    EXPECT_EQ(close_text(f), 0);
    std::string expected;
    for (int i = 0; i < 100; ++i) expected += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(dir.read("out.txt"), expected);
}

TEST_F(TextFiles, FailedWriteIsReportedAtClose) {
    text_file f;
    assign_text(f, "/dev/full");
    ASSERT_EQ(append_text(f), 0);
    EXPECT_EQ(write_line(f, "short"), 0);  // still in the buffer
    // The buffer reaches the device only now, so the failure shows in this result and not in that
    // of write_line.
    EXPECT_EQ(close_text(f), 101);
}

TEST_F(TextFiles, AppendReplacesATrailingEndOfFileMark) {
    struct append_case {
        std::string before;  // "-" : no file
        std::string after;
    };
    const std::string block(200, 'b');
    // With 127 and 128 letters the mark stands at offset 127 and 128, the last byte of one
    // 128-byte block and the first of the next.
    const append_case cases[] = {
        {"-", "new\r\n"},
        {"", "new\r\n"},
        {"old\r\n", "old\r\nnew\r\n"},
        {"old\r\n\x1a", "old\r\nnew\r\n"},
        {"old\r\n\x1a\x1a", "old\r\nnew\r\n"},  // the first mark of the last block
        {block + "\x1a", block + "new\r\n"},    // the mark in the second block
        {std::string(127, 'a') + "\x1a", std::string(127, 'a') + "new\r\n"},
        {std::string(128, 'a') + "\x1a", std::string(128, 'a') + "new\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.size());
        // `c` is a reference into the array, so the difference is the index of the case, and each
        // case gets a file of its own.
        std::string name = "log" + std::to_string(&c - cases) + ".txt";
        if (c.before != "-") dir.write(name, c.before);
        text_file f;
        assign_text(f, dir.at(name));
        ASSERT_EQ(append_text(f), 0);
        write_line(f, "new");
        EXPECT_EQ(close_text(f), 0);
        // Read only after the close, since the new line may still be in the buffer until then.
        EXPECT_EQ(dir.read(name), c.after);
    }
}

}  // namespace

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Several nodes appending lines to one log at the same time never tear or mix a line.
TEST_F(TextFiles, ConcurrentAppendsKeepEveryLineWhole) {
    // The processes compete in real time; after the fork each would have its own copy of the
    // virtual clock.
    platform::use_real_clock();
    constexpr int nodes = 6, lines_each = 150;
    std::string log = dir.at("CALLER");
    std::vector<pid_t> children;
    for (int node = 0; node < nodes; ++node) {
        pid_t pid = ::fork();
        if (pid == 0) {
            for (int i = 0; i < lines_each; ++i) {
                text_file f;
                assign_text(f, log);
                // Children leave by _exit, so neither the test framework nor the fixture's cleanup
                // runs a second time in them while others still use the directory.
                if (append_text(f) != 0) ::_exit(1);
                std::string line(62, static_cast<char>('A' + node));
                line.replace(0, 4, std::to_string(1000 + i));
                // 62 characters, a number from 1000 to 1149 and 58 times the node's letter, become
                // 64 bytes with CR LF.
                write_line(f, line);
                if (close_text(f) != 0) ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ends with 1 when an open or a close failed, so a lock that was never obtained
        // shows up here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string all = dir.read("CALLER");
    // 6 * 150 * 64 = 57,600 bytes. Checked first, because the loop below takes slices of 64 and
    // relies on the size being a multiple of that.
    ASSERT_EQ(all.size(), static_cast<std::size_t>(nodes * lines_each * 64));
    std::vector<int> per_node(nodes);
    for (std::size_t at = 0; at < all.size(); at += 64) {
        std::string_view line(all.data() + at, 64);
        ASSERT_EQ(line.substr(62), "\r\n");
        char node = line[4];
        // Every character after the number must be the letter found at offset 4; a line mixed from
        // two nodes would fail here.
        ASSERT_EQ(line.substr(4, 58), std::string(58, node));
        ++per_node[static_cast<std::size_t>(node - 'A')];
    }
    for (int n : per_node) EXPECT_EQ(n, lines_each);
}

}  // namespace

#include <csignal>
#include <optional>
#include <thread>

#include "fixtures/lock_holder.h"
#include "platform/dos/dos_files.h"
#include "platform/os/end_signals.h"

namespace {

// An append waits for another node's as long as the other takes, and writes nothing
// without the lock: after the host's end signal it gives up, a while later, with error 5.
TEST_F(TextFiles, AppendWaitsForItsLockAndNeverWritesWithoutIt) {
    platform::use_real_clock();
    dir.write("CALLER", "");
    const std::string log = dir.at("CALLER");
    struct wait_case {
        int release_after_ms;  // the other node's append ends; -1: never
        int end_signal;
        int result;
        std::string written;
    };
    const wait_case cases[] = {{10500, 0, 0, "line\r\n"}, {-1, SIGTERM, 5, ""}};
    for (const wait_case& c : cases) {
        SCOPED_TRACE(c.release_after_ms);
        dir.write("CALLER", "");
        std::optional<fixtures::lock_holder> other;
        other.emplace(log, platform::access_read_write | platform::share_deny_none, 1);
        std::thread release;
        if (c.release_after_ms >= 0)
            release = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.release_after_ms));
                other.reset();
            });
        platform::end_signal = c.end_signal;
        const std::int64_t before = platform::monotonic_ms();
        text_file f;
        assign_text(f, log);
        const int opened = append_text(f);
        const std::int64_t waited = platform::monotonic_ms() - before;
        platform::end_signal = 0;
        EXPECT_EQ(opened, c.result);
        if (opened == 0) {
            write_line(f, "line");
            EXPECT_EQ(close_text(f), 0);
            EXPECT_GE(waited, c.release_after_ms);  // past the old limit of ten seconds
        } else {
            EXPECT_GE(waited, 2000);  // the write-back's time after the signal
            EXPECT_LT(waited, 4000);
        }
        if (release.joinable()) release.join();
        other.reset();
        EXPECT_EQ(dir.read("CALLER"), c.written);
    }
}

// A lock the file system will not take is an error, not a file shared without locks.
TEST_F(TextFiles, ALockRefusedForAnotherReasonThanAHolderIsAnError) {
    dir.write("CALLER", "");
    platform::dos_result r = platform::open_file(dir.at("CALLER"), platform::access_write);
    ASSERT_TRUE(r.ok());
    const int handle = static_cast<int>(r.value);
    // A shared lock on a handle that cannot read: the system refuses it (EBADF).
    EXPECT_EQ(platform::lock_region(handle, 0, 64, false), platform::dos_sharing_buffer_exceeded);
    EXPECT_EQ(platform::last_host_error, EBADF);
    EXPECT_EQ(platform::lock_region(handle, 0, 64, true), 0);
    platform::close_file(handle);
}

}  // namespace
