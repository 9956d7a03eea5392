// The fatal path and the checked file operations that lead to it.
#include <gtest/gtest.h>
#include <unistd.h>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "platform/os/clock.h"
#include "support/checked_io.h"
#include "support/dos_files.h"
#include "support/fatal.h"
#include "support/runtime_error.h"
#include "support/standard_output.h"

using namespace support;

namespace {

class Fatal : public testing::Test {
  protected:
    void SetUp() override {
        fixtures::reset_modules();
        // The error log is written under a relative name, so the working directory is moved into
        // the temporary directory, where dir.read finds it.
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    }
    void TearDown() override {
        // The working directory is left before the fixture's members are destroyed, so the process
        // does not remain in a directory that is about to go.
        ASSERT_EQ(::chdir("/"), 0);
        platform::use_real_clock();
    }
    // Line n of the error log with its line end: 2 is a blank and the message, 3 (when a
    // file failed) a blank and the file's report for the sysop.
    std::string logged_line(int n) {
        std::string log = dir.read("$door.err");
        std::size_t start = 0;
        // Each round skips one line end, so n - 1 rounds lead to the start of line n. A log that
        // is too short yields a text holding the whole log, which makes the failed comparison
        // readable.
        for (int i = 1; i < n; ++i) {
            std::size_t end = log.find("\r\n", start);
            if (end == std::string::npos) return "(no line " + std::to_string(n) + ": " + log + ")";
            start = end + 2;
        }
        // The length runs from the start of the line through its CR and LF, hence the 2 added
        // before the start is taken off.
        return log.substr(start, log.find("\r\n", start) + 2 - start);
    }
    std::string logged_message() { return logged_line(2); }
    std::string logged_report() { return logged_line(3); }

    fixtures::temp_dir dir;
};

TEST_F(Fatal, LogEntryHasTheHeaderAndTheMessage) {
    caller::caller_name = "JOHN DOE";
    caller::program_name = "Door";
    // The fatal end runs in a child process that inherits the names set above. The log it leaves
    // on disk is what the parent then reads.
    EXPECT_EXIT(fatal_error("Something broke"), testing::ExitedWithCode(99), "");
    // No node name is known yet, so its token stays.
    EXPECT_EQ(dir.read("$door.err"),
              "12-21-26 12:00 ($NODE$) JOHN DOE in Door 3.40 of 04-01-91\r\n Something broke\r\n");
    EXPECT_EXIT(fatal_error("Again"), testing::ExitedWithCode(99), "");
    // The first entry still stands at position 0 after the second failure, so the log was extended
    // and not rewritten.
    EXPECT_EQ(dir.read("$door.err").find("12-21-26 12:00 ($NODE$) JOHN DOE"), 0u);
    EXPECT_NE(dir.read("$door.err").find(" Again\r\n"), std::string::npos);  // appended
}

TEST_F(Fatal, CantOpenShowsTheCodeWithSeparators) {
    // The call below gets only a code; the file it reports is the one recorded here.
    current_file_name = "C:\\PORTICO.CFG";
    EXPECT_EXIT(cant_open(10000), testing::ExitedWithCode(99), "");
    EXPECT_EQ(logged_message(), " Error: [10,000] Can't open: C:\\PORTICO.CFG\r\n");
    EXPECT_EQ(logged_report(), " C:\\PORTICO.CFG: no such drive (DRIVE_C is not set)\r\n");
}

TEST_F(Fatal, ValuesInTheMessageAreShownAndLoggedAsTheyStand) {
    caller::caller_name = "JOHN DOE";
    savestr(caller::caller_log, dir.at("CALLER"));
    // The name contains text that looks like tokens for a user name and a colour. Expanding them
    // would report a file that does not exist, so both logs must show it unchanged.
    current_file_name = "C:\\@USER@$RED$.CFG";
    EXPECT_EXIT(cant_open(2), testing::ExitedWithCode(99), "");
    const std::string message = "Error: [2] Can't open: C:\\@USER@$RED$.CFG";
    EXPECT_EQ(logged_message(), " " + message + "\r\n");
    EXPECT_NE(dir.read("CALLER").find("      " + message), std::string::npos) << dir.read("CALLER");
}

TEST_F(Fatal, RunTimeErrorNamesCodeAndPlace) {
    EXPECT_EXIT(run_time_error(2), testing::ExitedWithCode(99), "");
    std::string message = logged_message();
    EXPECT_EQ(message.substr(0, 20), " Runtime error: 2 PC");
    // The address after PC= may differ from build to build, so only the length of the line is
    // compared, with zeros holding its place.
    EXPECT_EQ(message.size(), std::string(" Runtime error: 2 PC=0000:0000\r\n").size()) << message;
    // The upper 16 bits of the address come before the colon and the lower 16 after it, each as
    // four hexadecimal digits.
    EXPECT_EQ(runtime_error_text(106, 0x1234ABCD), "Runtime error: 106 PC=1234:ABCD");
}

TEST_F(Fatal, RecordsAtAndBeyondTheEnd) {
    dir.write("USERS", std::string(1200, 'r'));  // three records of 400 bytes
    std::string users = dir.at("USERS");
    char record[400];
    read_record(users, 2, record);
    EXPECT_EQ(record[0], 'r');
    // Record 3 starts at 3 * 400 = 1200, exactly the end of the file. That position is allowed, so
    // the failure is a read of 0 bytes; record 4 starts past the end and is refused before any
    // read.
    EXPECT_EXIT(read_record(users, 3, record), testing::ExitedWithCode(99), "");
    EXPECT_EQ(logged_message(), " Error: READ FAILURE, FN=" + users + " B=400 N=0 P=1,200\r\n");
    EXPECT_EQ(logged_report(), " " + users + ": read failed or came short\r\n");
    // The log is appended to, and logged_message takes its second line, so without this removal it
    // would return the earlier failure again.
    std::remove(dir.at("$door.err").c_str());
    EXPECT_EXIT(read_record(users, 4, record), testing::ExitedWithCode(99), "");
    EXPECT_EQ(logged_message(),
              " Error: ATTEMPTED READ BEYOND EOF, FN=" + users + " N=4 EOF=3\r\n");

    std::string fresh(400, 'n');
    const auto fresh_record = std::as_bytes(std::span(fresh));
    // An index equal to the number of records extends the file by one, while a smaller one
    // overwrites in place.
    write_record(users, 3, fresh_record, fresh_record);  // appends a fourth record
    write_record(users, 0, fresh_record, fresh_record);
    EXPECT_EQ(dir.read("USERS"), fresh + std::string(800, 'r') + fresh);
    std::remove(dir.at("$door.err").c_str());
    // The file now has four records. Index 4 would append, so 5 is the first that would leave a
    // gap and is refused.
    EXPECT_EXIT(write_record(users, 5, fresh_record, fresh_record), testing::ExitedWithCode(99),
                "");
    EXPECT_EQ(logged_message(),
              " Error: ATTEMPTED WRITE BEYOND EOF, FN=" + users + " N=5 EOF=4\r\n");
}

TEST_F(Fatal, MissingRecordFileCannotBeOpened) {
    EXPECT_EXIT(
        {
            char record[400];
            read_record(dir.at("NOUSERS"), 0, record);
        },
        testing::ExitedWithCode(99), "");
    // The open fails before any record is reached, so the message carries the code 9999 of a
    // failed open, and the system's reason follows on the next line.
    EXPECT_EQ(logged_message(), " Error: [9,999] Can't open: " + dir.at("NOUSERS") + "\r\n");
    EXPECT_EQ(logged_report(), " " + dir.at("NOUSERS") + ": No such file or directory\r\n");
}

TEST_F(Fatal, ShortWriteNamesTheFile) {
    EXPECT_EXIT(
        {
            int h = open_file_or_fail("/dev/full", 2, 9998);
            write_exact(h, std::as_bytes(std::span<const char>("abcd", 4)));
        },
        testing::ExitedWithCode(99), "");
    // AX is the number of bytes written and CX the number asked for: none of the 4 went out.
    EXPECT_EQ(logged_message(), " Error: WRITE FAILURE, FN=/dev/full AX=0 CX=4\r\n");
    EXPECT_EQ(logged_report(), " /dev/full: No space left on device\r\n");  // the system's reason
}

TEST_F(Fatal, WithoutTheToolkitsEndTheTextGoesToStandardOutput) {
    // A program of the lower layers alone, which never started the toolkit's end, still
    // stops with 99 and says why (on standard output, bound here to the death test's
    // standard error, which gets its note at the end as well); nothing else of the fatal
    // end runs.
    EXPECT_EXIT(
        {
            support::fatal_hook = nullptr;
            support::standard_output_driver = [](std::string_view s) {
                // The driver and the hook are changed inside the child process, so the fixture's
                // other tests keep theirs.
                [[maybe_unused]] ssize_t n = ::write(2, s.data(), s.size());
            };
            fatal_error("no toolkit: $3$");
        },
        testing::ExitedWithCode(99),
        "^no toolkit: \\$3\\$\r\ntest_support: no toolkit: \\$3\\$\n$");
    // The log entry belongs to the toolkit's end, so without the hook no file is written.
    EXPECT_FALSE(dir.exists("$door.err"));
}

}  // namespace
