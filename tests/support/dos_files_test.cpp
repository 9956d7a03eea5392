// The DOS file layer: retries, diagnostics, pauses, names, locks between processes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include <cstdlib>

#include "caller/caller_state.h"
#include "fixtures/lock_holder.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "platform/dos/dos_files.h"
#include "platform/os/clock.h"
#include "platform/os/end_signals.h"
#include "support/dos_files.h"
#include "support/dos_memory.h"
#include "support/log_output.h"
#include "support/standard_output.h"
#include "support/strings.h"
#include "support/text_file.h"

using namespace support;
using fixtures::lock_holder;
using fixtures::stdout_of;

namespace {

class DosFiles : public testing::Test {
  protected:
    // The variable is removed before the modules are reset, so a value from the surrounding
    // environment cannot change the number of attempts that the tests count.
    void SetUp() override {
        ::unsetenv("RETRY_COUNT");
        fixtures::reset_modules();
    }
    // The virtual clock is shared by the whole process, so it is handed back after each test.
    void TearDown() override { platform::use_real_clock(); }

    // Occurrences of `needle` in `haystack`.
    static int count(const std::string& haystack, std::string_view needle) {
        int n = 0;
        // The search resumes one character after the start of the last match, so overlapping
        // matches count too: "aa" occurs twice in "aaa".
        for (std::size_t p = haystack.find(needle); p != std::string::npos;
             p = haystack.find(needle, p + 1))
            ++n;
        return n;
    }

    fixtures::temp_dir dir;
};

TEST_F(DosFiles, MissingFileFailsAtOnceWithoutDiagnostic) {
    std::int64_t before = platform::monotonic_ms();
    std::string out = stdout_of([&] { EXPECT_EQ(dos_open(dir.at("NOFILE.TXT"), 0), -1); });
    EXPECT_EQ(out, "");
    // The virtual clock has not moved at all, which shows that a missing file is neither paused
    // for nor retried after a wait.
    EXPECT_EQ(platform::monotonic_ms(), before);
    EXPECT_EQ(last_open_error, platform::dos_file_not_found);
    EXPECT_EQ(current_file_name, dir.at("NOFILE.TXT"));
}

TEST_F(DosFiles, MissingDirectoryGivesOneDiagnosticAndOnePause) {
    std::string name = dir.at("NODIR/FILE.TXT");
    std::int64_t before = platform::monotonic_ms();
    std::string out = stdout_of([&] { EXPECT_EQ(dos_open(name, 0), -1); });
    // The whole output is compared, so a second diagnostic would fail here as surely as a wrong
    // one.
    EXPECT_EQ(out, " DOS error [DIR NOT FOUND] on file [" + name + "] during [OPEN]\r\n");
    std::int64_t paused = platform::monotonic_ms() - before;
    EXPECT_GE(paused, 3000);
    EXPECT_LT(paused, 3100);
    EXPECT_EQ(last_dos_error, platform::dos_path_not_found);
}

// Once the host has sent its end signal the retries go on without their pauses, so the
// write-back still comes before the host's kill.
TEST_F(DosFiles, EndSignalCutsThePauses) {
    dir.write("users", std::string(400, 'u'));
    // The other holder denies all sharing, so every attempt to open the file is refused while it
    // lives. The open below asks for USERS and must still find users.
    lock_holder other(dir.at("users"), platform::access_read_write | platform::share_deny_all);
    platform::end_signal = SIGTERM;
    std::int64_t before = platform::monotonic_ms();
    std::string out = stdout_of([&] { EXPECT_EQ(dos_open(dir.at("USERS"), 2), -1); });
    // The signal is process-wide state. It is cleared before the checks so that later tests get
    // their pauses again.
    platform::end_signal = 0;
    EXPECT_EQ(count(out, "[ACCESS DENIED]"), 5);
    // All five attempts are still made and reported, but together they take less than 100 ms on
    // the clock.
    EXPECT_LT(platform::monotonic_ms() - before, 100);
}

TEST_F(DosFiles, LockedFileIsReportedAndRetried) {
    struct retry_case {
        const char* env;  // nullptr: unset
        int attempts;
    };
    // Here 1 and 3 are taken as given. Zero, negative numbers, 99999, text, an empty value, a
    // trailing blank and no variable at all each fall back to five attempts.
    constexpr retry_case cases[] = {{"3", 3}, {"0", 5},  {"AB", 5},     {"", 5},      {nullptr, 5},
                                    {"1", 1}, {"-2", 5}, {"-32768", 5}, {"99999", 5}, {"3 ", 5}};
    dir.write("users", std::string(400, 'u'));
    lock_holder other(dir.at("users"), platform::access_read_write | platform::share_deny_all);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "unset");
        if (c.env)
            ::setenv("RETRY_COUNT", c.env, 1);
        else
            ::unsetenv("RETRY_COUNT");
        // The variable is read here and not at each open, so this call has to follow the change of
        // the environment.
        init_dos_files();
        std::string out = stdout_of([&] { EXPECT_EQ(dos_open(dir.at("USERS"), 2), -1); });
        EXPECT_EQ(count(out, " DOS error [ACCESS DENIED] on file [" + dir.at("USERS") +
                                 "] during [OPEN]\r\n"),
                  c.attempts);
        // As many line ends as diagnostics means that nothing else was printed between the
        // attempts.
        EXPECT_EQ(count(out, "\n"), c.attempts);
    }
    ::unsetenv("RETRY_COUNT");
}

TEST_F(DosFiles, NegativeRetryCountStillFindsFiles) {
    ::setenv("RETRY_COUNT", "-2", 1);
    // The count is fixed by this call, so the variable can be removed at once without affecting
    // the rest of the test.
    init_dos_files();
    ::unsetenv("RETRY_COUNT");
    dir.write("f", "data");
    EXPECT_EQ(RETRY_COUNT, 5);
    int h = dos_open(dir.at("f"), 0);
    ASSERT_GE(h, 0);
    char buf[8];
    // The buffer has room for 8 bytes but the file holds 4. A read that meets the end of the file
    // returns what it got and is no error.
    EXPECT_EQ(dos_read(h, buf, sizeof buf), 4);
    dos_close(h);
}

TEST_F(DosFiles, ReadOfARegionLockedByAnotherNodeIsRetried) {
    ::setenv("RETRY_COUNT", "2", 1);
    init_dos_files();
    ::unsetenv("RETRY_COUNT");
    dir.write("users", std::string(800, 'u'));
    // The lock covers the first 400 bytes, which is record 0. Record 1, at bytes 400 to 799, stays
    // free, and sharing is not denied, so the open itself succeeds.
    lock_holder other(dir.at("users"), platform::access_read_write | platform::share_deny_none,
                      400);
    int h = dos_open(dir.at("users"), 0);  // a record lock does not refuse the open
    ASSERT_GE(h, 0);
    char buf[400];
    std::string out = stdout_of([&] { EXPECT_EQ(dos_read(h, buf, 400), -1); });
    // Reads follow the same retry count as opens: with RETRY_COUNT at 2 there are two attempts,
    // each with its own diagnostic naming READ.
    EXPECT_EQ(count(out, "[ACCESS DENIED] on file [" + dir.at("users") + "] during [READ]"), 2);
    // The next record is not locked.
    EXPECT_EQ(dos_seek_record(h, 1, 400, 0), 400);
    EXPECT_EQ(dos_read(h, buf, 400), 400);
    dos_close(h);
}

TEST_F(DosFiles, DenyWriteOpenRefusesAWriterButNotAReader) {
    dir.write("batch", "echo");
    // The holder only reads but lets nobody else write. Mode 0 below is compatible with that,
    // while mode 2 and a create both need write access.
    lock_holder other(dir.at("batch"), platform::access_read | platform::share_deny_write);
    ::setenv("RETRY_COUNT", "1", 1);
    init_dos_files();
    ::unsetenv("RETRY_COUNT");
    int reader = dos_open(dir.at("batch"), 0);
    EXPECT_GE(reader, 0);
    dos_close(reader);
    std::string out = stdout_of([&] {
        EXPECT_EQ(dos_open(dir.at("batch"), 2), -1);
        // Creating would empty an existing file, so the refusal must come before the truncation;
        // the content check at the end depends on that order.
        EXPECT_EQ(dos_create(dir.at("batch")), -1);
    });
    EXPECT_EQ(count(out, "[ACCESS DENIED]"), 2);
    EXPECT_EQ(dir.read("batch"), "echo");  // not truncated
}

TEST_F(DosFiles, NamesAreLookedUpWithoutRegardToCase) {
    dir.write("pcb/pcboard.sys", "lower");
    dir.write("Mixed/A.TXT", "upper");
    dir.write("Mixed/a.txt", "lower");
    // Only the text of the path is put in upper case, not the directory on disk, so each directory
    // on the way must be matched without regard to case, not just the file name.
    std::string upper_dir = upcase_str(dir.path());
    struct name_case {
        std::string name;
        std::string content;
    };
    // Mixed holds both A.TXT and a.txt. A name that matches one of them exactly gets that one;
    // A.txt matches neither exactly and gets A.TXT, whose capitals sort before small letters.
    const name_case cases[] = {{upper_dir + "\\PCB\\PCBOARD.SYS", "lower"},
                               {upper_dir + "/pcb/PcBoard.Sys", "lower"},
                               {upper_dir + "\\MIXED\\A.TXT", "upper"},  // exact match wins
                               {upper_dir + "\\MIXED\\a.txt", "lower"},
                               {upper_dir + "\\mixed\\A.txt", "upper"}};  // first in order
    for (const auto& c : cases) {
        int h = dos_open(c.name, 0);
        ASSERT_GE(h, 0) << c.name;
        // The buffer starts out all zero, so the text read into it is terminated when it is turned
        // into a string below.
        char buf[16] = {};
        EXPECT_EQ(dos_read(h, buf, sizeof buf), static_cast<int>(c.content.size()));
        EXPECT_EQ(std::string(buf), c.content) << c.name;
        dos_close(h);
    }
}

TEST_F(DosFiles, CreatedFileTakesTheNameAsGivenUnlessOneMatches) {
    dir.write("door.bat", "old");
    // The name differs from door.bat only in case, so the create empties and reuses that file.
    // Otherwise two files differing only in case would stand side by side.
    int h = dos_create(upcase_str(dir.path()) + "\\DOOR.BAT");
    ASSERT_GE(h, 0);
    dos_write(h, "new", 3);
    dos_close(h);
    EXPECT_EQ(dir.read("door.bat"), "new");
    EXPECT_FALSE(dir.exists("DOOR.BAT"));
    h = dos_create(dir.path() + "\\NEW.BAT");
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_TRUE(dir.exists("NEW.BAT"));
}

TEST_F(DosFiles, DrivesMapThroughTheEnvironment) {
    dir.write("c/pcb/pcboard.sys", "sys");
    ::setenv("DRIVE_C", dir.at("c").c_str(), 1);
    ::unsetenv("DRIVE_Q");
    // The drive letter may have either case, and a path without a backslash after the colon is
    // looked up from the directory in DRIVE_C as well.
    for (const char* name :
         {"C:\\PCB\\PCBOARD.SYS", "c:\\pcb\\pcboard.sys", "C:PCB\\PCBOARD.SYS"}) {
        int h = dos_open(name, 0);
        EXPECT_GE(h, 0) << name;
        dos_close(h);
    }
    std::string out = stdout_of([&] { EXPECT_EQ(dos_open("Q:\\PCB\\PCBOARD.SYS", 0), -1); });
    // A drive without a variable is retried the default five times, like a locked file, and its
    // error is shown as the number 15 instead of a text. The name is reported as it was given,
    // drive letter included.
    EXPECT_EQ(count(out, " DOS error [15] on file [Q:\\PCB\\PCBOARD.SYS] during [OPEN]"), 5);
    EXPECT_EQ(last_dos_error, platform::dos_invalid_drive);
    ::unsetenv("DRIVE_C");
}

TEST_F(DosFiles, BlankNameMakesNoCall) {
    std::int64_t before = platform::monotonic_ms();
    std::string out = stdout_of([&] {
        EXPECT_EQ(dos_open("   ", 0), -1);
        EXPECT_EQ(dos_create(" \t"), -1);
        EXPECT_FALSE(dos_exists("  "));
        dos_delete(" ");
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(platform::monotonic_ms(), before);
    // The blank name is still recorded, trimmed to nothing, so a later report cannot show the name
    // of an earlier file.
    EXPECT_TRUE(current_file_name.empty());
}

TEST_F(DosFiles, ExistsFindsDirectoriesAndPatternsAndTraces) {
    dir.write("sub/one.bat", "x");
    // The trace goes to the same output that is captured here. It is switched off again right
    // after the calls so that other tests print nothing extra.
    support::debug_trace = true;
    std::string out = stdout_of([&] {
        EXPECT_TRUE(dos_exists(dir.at("SUB")));
        // The fixture's own check comes first, so a failure of the pattern search cannot be
        // mistaken for a missing test file. The pattern has to match one.bat regardless of case.
        EXPECT_TRUE(dir.exists("sub/one.bat") && dos_exists(dir.at("SUB\\*.BAT")));
        EXPECT_FALSE(dos_exists(dir.at("SUB\\NONE.BAT ")));
    });
    support::debug_trace = false;
    // The last name was passed with a trailing blank, yet the trace shows it without one: names
    // are trimmed before they are used and reported.
    EXPECT_EQ(out, "dos_exists(" + dir.at("SUB") + ")? -> TRUE\r\n" + "dos_exists(" +
                       dir.at("SUB\\*.BAT") + ")? -> TRUE\r\n" + "dos_exists(" +
                       dir.at("SUB\\NONE.BAT") + ")? -> FALSE\r\n");
}

TEST_F(DosFiles, HandlesRememberTheirNames) {
    dir.write("a", "1");
    dir.write("b", "2");
    int a = dos_open(dir.at("a"), 0);
    int b = dos_open(dir.at("b "), 0);
    // DOS keeps handles 0 to 4 for the standard devices, so the first handle a file can get is 5.
    ASSERT_GE(a, 5);
    ASSERT_GE(b, 5);
    EXPECT_EQ(name_of_handle(a), dir.at("a"));
    EXPECT_EQ(name_of_handle(b), dir.at("b"));
    // The table is indexed by handle less 2, so handle 5 has its name in entry 3. Code that reads
    // the table directly must apply the same offset.
    EXPECT_EQ(handle_names[static_cast<std::size_t>(a - 2)], dir.at("a"));
    dos_close(a);
    EXPECT_EQ(name_of_handle(a), dir.at("a"));   // kept until the handle is reused
    // Handle 40 has no name of its own and gets b, the last name used by an open. Closing a in
    // between did not change that.
    EXPECT_EQ(name_of_handle(40), dir.at("b"));  // others: the name last used
    dos_close(b);
}

TEST_F(DosFiles, FullDiskIsAShortWriteNotAnError) {
    // This device can be opened for writing, but each write to it fails for want of space, which
    // gives a full disk without filling one.
    int h = dos_open("/dev/full", 1);
    ASSERT_GE(h, 0);
    std::string out = stdout_of([&] { EXPECT_EQ(dos_write(h, "abc", 3), 0); });
    // The return value of 0 and this flag are the only signs of the full disk, so a caller has to
    // check one of them.
    EXPECT_TRUE(write_failed);
    EXPECT_EQ(out, "");
    dos_close(h);
    dir.write("w", "");
    h = dos_open(dir.at("w"), 2);
    EXPECT_EQ(dos_write(h, "abc", 3), 3);
    // A successful write clears the flag, so it tells about the latest write only.
    EXPECT_FALSE(write_failed);
    dos_close(h);
    // A handle that is not open is a reported error.
    out = stdout_of([&] { EXPECT_EQ(dos_write(h, "abc", 3), -1); });
    EXPECT_NE(out.find("DOS error [6]"), std::string::npos);
    EXPECT_TRUE(write_failed);
}

// What is no regular file is never opened for reading, and nothing that could wait on
// another program (a FIFO, a socket) for writing either; the refusal is a missing file at
// once, without a diagnostic or a pause, and says why for the sysop.
TEST_F(DosFiles, OnlyRegularFilesAreReadAndNoOpenWaits) {
    dir.write("REGULAR", "text");
    // Nobody has the other end of this FIFO open. An ordinary open for reading would block until a
    // writer came, and the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(dir.at("FIFO").c_str(), 0644), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", dir.at("SOCKET").c_str());
    // Binding is what creates the socket's entry in the directory, so it must succeed before the
    // cases below can name it.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct kind_case {
        std::string name;
        bool read, write, create;  // opened
    };
    const kind_case cases[] = {
        {dir.at("REGULAR"), true, true, true},
        {dir.at("FIFO"), false, false, false},
        {dir.at("SOCKET"), false, false, false},
        {"/dev/null", false, true, true},  // a device takes what is written, as a capture
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.name);
        struct open_case {
            int mode;
            bool opened;
        };
        // Mode 0 opens for reading only and mode 2 for reading and writing. For /dev/null the
        // first must be refused and the second allowed.
        for (open_case o : {open_case{0, c.read}, open_case{2, c.write}}) {
            // The host error is cleared before each open, so none is carried over from the case
            // before.
            platform::last_host_error = 0;
            const std::string out = stdout_of([&] {
                int h = dos_open(c.name, o.mode);
                EXPECT_EQ(h >= 0, o.opened) << "mode " << o.mode;
                if (h >= 0) dos_close(h);
            });
            EXPECT_EQ(out, "");  // no diagnostic
            if (!o.opened) {
                EXPECT_EQ(last_open_error, platform::dos_file_not_found);
                EXPECT_EQ(platform::last_host_reason, "not a regular file");
            }
        }
        // With false as its second argument the call opens the existing REGULAR without emptying
        // it; the check after the loop finds its text still there.
        platform::dos_result created = platform::create_file(c.name, false);
        EXPECT_EQ(created.ok(), c.create);
        if (created.ok()) platform::close_file(static_cast<int>(created.value));
    }
    EXPECT_EQ(dir.read("REGULAR"), "text");
    ::close(listener);
}

TEST_F(DosFiles, SeekRecordPositionsAtIndexTimesSize) {
    dir.write("r", std::string(2000, 'x'));
    int h = dos_open(dir.at("r"), 0);
    // The position is index times size plus the last argument: 3 * 400 + 0 = 1200.
    EXPECT_EQ(dos_seek_record(h, 3, 400, 0), 1200);
    EXPECT_EQ(dos_seek(h, 0, 2), 2000);
    // The product is 26,214,000, which needs more than 16 bits. It also lies far beyond the 2000
    // bytes of the file, and seeking there is no error.
    EXPECT_EQ(dos_seek_record(h, 65535, 400, 0), 65535 * 400);  // 32-bit
    dos_close(h);
}

TEST_F(DosFiles, DosMemoryComesFromTheFixedPool) {
    std::uint32_t free_before = dos_maxavail();
    dos_block b = dos_getmem(8704);
    ASSERT_TRUE(b);
    EXPECT_EQ(b.size(), 8704u);
    for (std::size_t i = 0; i < 8704; ++i) ASSERT_EQ(b[i], 0);
    // One byte is made non-zero before the block goes back, so that a reused block has something
    // to clear.
    b[0] = 1;
    // 8704 is exactly 544 paragraphs of 16 bytes, so no rounding shows in the difference here.
    EXPECT_EQ(dos_maxavail(), free_before - 8704);
    dos_freemem(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(dos_maxavail(), free_before);
    dos_block again = dos_getmem(16);
    EXPECT_EQ(again[0], 0);  // zero-filled even when reused
    dos_freemem(again);
}

TEST_F(DosFiles, DosBlockOwnerGivesItsBlockBack) {
    const std::uint32_t free_before = dos_maxavail();
    {
        // 1000 bytes need 63 paragraphs of 16 bytes, so 1008 bytes leave the pool.
        dos_block scoped = dos_getmem(1000);
        EXPECT_EQ(dos_maxavail(), free_before - 1008);  // whole paragraphs
    }
    EXPECT_EQ(dos_maxavail(), free_before);  // the owner went out of scope

    dos_block held = dos_getmem(4096);
    // The right side is evaluated first, so for a moment both blocks are taken and the pool must
    // have room for both.
    held = dos_getmem(160);  // the first block goes back as the second is taken over
    dos_block moved = std::move(held);
    EXPECT_FALSE(held);
    EXPECT_EQ(moved.size(), 160u);
    dos_freemem(held);                       // an empty owner has nothing to give back
    EXPECT_LT(dos_maxavail(), free_before);  // moving handed the block over
    // Only the new owner can release the 160 bytes. Once it has, the pool must be as full as at
    // the start, which also shows that the 4096 bytes came back during the assignment.
    dos_freemem(moved);
    EXPECT_EQ(dos_maxavail(), free_before);  // and neither block is left taken
}

TEST_F(DosFiles, DosMemoryRefusalEndsTheProgram) {
    // The report goes to the program's standard output, bound here to the standard error
    // that the death test reads.
    EXPECT_EXIT(
        {
            support::standard_output_driver = [](std::string_view s) {
                // The death test runs this in a child process, so the replaced driver does not
                // affect later tests. The text is written straight to descriptor 2, and the result
                // of the write is deliberately ignored.
                [[maybe_unused]] ssize_t n = ::write(2, s.data(), s.size());
            };
            dos_getmem(600000);
        },
        testing::ExitedWithCode(99),
        "^\r\ndos_getmem: Can't allocate 600000 bytes\\.\r\n"
        "Largest available block is 524288 bytes\\.\r\n$");
}

}  // namespace
