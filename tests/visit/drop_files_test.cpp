// What the drop files share: any line ends, lines kept whole, a file that cannot be read
// or is no drop file refused, and a write-back only of a file that was read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "fixtures/drop_file_samples.h"
#include "fixtures/module_state.h"
#include "visit/callinfo.h"
#include "visit/door32_sys.h"
#include "visit/door_sys.h"
#include "visit/drop_fault_log.h"
#include "visit/sfdoors.h"
#include "visit/userinfo.h"
#include "visit/visit_start.h"

using namespace caller;
using fixtures::joined;
using fixtures::lines;
using fixtures::padded;
using fixtures::split;

namespace {

// Every drop file format is run through the same checks, driven by a table that gives each format
// its reader, writer, sample and key line numbers. A test picks a host_file, puts its io into the
// fixture, reads contents built from the sample, then compares the caller state, the refusal text,
// the log DRPFAULT.ERR and the file after the write-back. Reader and writer share module state, so
// a write is meaningful only after the read or refusal it follows. The cases run from good files
// through refused and unreadable ones to a file that cannot be replaced at exit.
struct host_file {
    fixtures::drop_file_io io;
    lines sample;
    std::size_t name_line;   // the caller's full name, from 1
    std::size_t min_lines;   // the fewest that hosts write
    std::size_t level_line;  // the security level; 0: none
};

const host_file sfdoors = {
    {"SFDOORS.DAT", visit::read_sfdoors, visit::write_sfdoors}, samples::sfdoors(), 2, 19, 11};
const host_file callinfo = {
    {"CALLINFO.BBS", visit::read_callinfo, visit::write_callinfo}, samples::callinfo(), 2, 31, 11};
const host_file userinfo = {
    {"USERINFO.DAT", visit::read_userinfo, visit::write_userinfo}, samples::userinfo(), 1, 18, 0};
const host_file hosts[] = {
    {{"DOOR.SYS", visit::read_door_sys, visit::write_door_sys}, samples::door_sys(), 10, 31, 15},
    sfdoors,
    callinfo,
    {{"CALLINFO.BBS", visit::read_callinfo, visit::write_callinfo},
     samples::callinfo_hosts(),
     1,
     31,
     4},
    userinfo,
    {{"DOOR32.SYS", visit::read_door32_sys, nullptr}, samples::door32_sys(), 6, 11, 8},
};

class DropFiles : public fixtures::drop_file_test {
  protected:
    // The fixture starts without a format; a test has to assign io before it calls read(),
    // prepare() or written().
    DropFiles() : drop_file_test({}) {}

    // The file is refused for the reason; it is logged, not written back, and its caller
    // is not taken.
    void expect_refused(const host_file& h, const std::string& contents,
                        const std::string& reason) {
        // This goes through the fixture's io while the checks below use h, so the caller must have
        // set io = h.io.
        read(contents);
        std::string name = dir.at(h.io.name);
        EXPECT_NE(visit::drop_refusal.find(name), std::string::npos) << visit::drop_refusal;
        EXPECT_NE(visit::drop_refusal.find(reason), std::string::npos) << visit::drop_refusal;
        // 15 is the length of "Unable to read " with its final blank; the rest of the entry is not
        // compared here.
        EXPECT_EQ(dir.read("DRPFAULT.ERR").substr(0, 15 + name.size()), "Unable to read " + name);
        EXPECT_EQ(caller_name, "");
        EXPECT_EQ(user.security, 0);
        // The writer runs after the refusal on purpose: it must leave the refused contents byte
        // for byte.
        if (h.io.write) h.io.write();
        EXPECT_EQ(dir.read(h.io.name), contents);
        // An entry left behind would satisfy the log check of the next case even if that case
        // logged nothing.
        std::filesystem::remove(dir.at("DRPFAULT.ERR"));
    }
};

TEST_F(DropFiles, SfdoorsAndCallinfoReadTheLinesOfTheirLayoutAlike) {
    for (const host_file& h : {sfdoors, callinfo}) {
        SCOPED_TRACE(h.io.name);
        io = h.io;
        read(joined(h.sample));
        EXPECT_EQ(visit::io_status, 0);
        EXPECT_EQ(pcbsys.user_number, 42);
        EXPECT_EQ(padded(pcbsys.full_name), "JOHN Q PUBLIC            ");
        EXPECT_EQ(padded(pcbsys.password), "SECRET      ");
        EXPECT_EQ(padded(pcbsys.first_name), "JOHN           ");
        EXPECT_EQ(padded(pcbsys.connect_speed), "57600");
        // pcbsys holds the port as a digit character, the global com_port as a number.
        EXPECT_EQ(pcbsys.com_port, '2');
        EXPECT_EQ(com_port, 2);  // a caller on a line is reached on the port the file names
        EXPECT_EQ(pcbsys.minutes_left, 45);
        EXPECT_EQ(minutes_left(), 45);
        EXPECT_EQ(user.security, 50);
        EXPECT_EQ(user.uploads, 3);
        EXPECT_EQ(user.downloads, 14);
        // The allowance of 60 is a separate line from the 45 minutes left, and minutes_left()
        // above follows the latter.
        EXPECT_EQ(pcbsys.time_allowed, 60);
        EXPECT_EQ(pcbsys.node_number, 3);
        EXPECT_EQ(pcbsys.download_kbytes, 512);
        EXPECT_EQ(padded(user.home_phone), "217-555-0100 ");
        EXPECT_EQ(padded(user.city), "SPRINGFIELD, IL         ");
        EXPECT_TRUE(graphics_on);  // line 10 says colour
    }
}

TEST_F(DropFiles, ComeBackWithTheLineEndsTheyWereReadWith) {
    for (const host_file& h : {sfdoors, callinfo, userinfo}) {
        io = h.io;
        std::string mixed = samples::with_ends(h.sample, {"\n", "\r\n", "\r"});
        // The last variant drops the final byte, so a file that stops without its full line end
        // must also come back unchanged.
        for (const std::string& contents :
             {joined(h.sample), joined(h.sample, "\n"), joined(h.sample, "\r"), mixed,
              mixed.substr(0, mixed.size() - 1)}) {
            SCOPED_TRACE(h.io.name + ", " + testing::PrintToString(contents.substr(0, 20)));
            read(contents);
            EXPECT_EQ(padded(pcbsys.full_name), "JOHN Q PUBLIC            ");
            EXPECT_EQ(pcbsys.download_kbytes, 512);  // the last line but one
            EXPECT_EQ(written(), contents);
        }
    }
}

TEST_F(DropFiles, LongLinesAndWhatFollowsGoBackWhole) {
    // 13 + 287 makes a line of 300 characters, of which the state keeps 25.
    const std::string long_name = "JOHN Q PUBLIC" + std::string(287, 'X');
    // 0x1A is the DOS end-of-file mark. It must neither stop the read nor be lost, and the tail
    // has no line end.
    const std::string after = "A LINE NO HOST DEFINES\r\n\x1a\x01\x02";
    for (const host_file& h : {sfdoors, callinfo, userinfo}) {
        SCOPED_TRACE(h.io.name);
        io = h.io;
        lines l = h.sample;
        l[h.name_line - 1] = long_name;
        read(joined(l) + after);
        EXPECT_EQ(padded(pcbsys.full_name), long_name.substr(0, 25));
        EXPECT_EQ(written(), joined(l) + after);
    }
}

TEST_F(DropFiles, FilesThatAreNoDropFilesAreRefused) {
    // Each line is 28 bytes, so the loop stops at 2341 lines or 65548 bytes, just over the limit.
    std::string many_lines;
    while (many_lines.size() <= 65536) many_lines += "A LINE OF A FILE TOO LARGE\r\n";
    for (const host_file& h : hosts) {
        io = h.io;
        SCOPED_TRACE(h.io.name + " of " + std::to_string(h.sample.size()) + " lines");
        expect_refused(h, "", "is empty");
        // A megabyte in one line, and the first line cut off only after 4 KiB.
        expect_refused(h, std::string(1 << 20, 'x'),
                       "line 1 has no line end in the first 4096 bytes");
        // The line end starts at byte 4097, one past the part that is searched, although a
        // complete sample follows.
        expect_refused(h, std::string(4096, 'x') + "\r\n" + joined(h.sample), "no line end");
        expect_refused(h, many_lines, "larger than 65536 bytes");
        lines too_few(h.sample.begin(),
                      h.sample.begin() + static_cast<std::ptrdiff_t>(h.min_lines - 1));
        expect_refused(h, joined(too_few),
                       "it has " + std::to_string(h.min_lines - 1) +
                           " lines, and hosts write at least " + std::to_string(h.min_lines) +
                           " (line " + std::to_string(h.min_lines) + " is missing)");
        if (h.level_line == 0) continue;
        // The whole line has to be a number. "5O" ends in a letter, and "50 LEVEL" is refused
        // although leading_integer would find 50 in it.
        for (std::string level : {"", "ABC", "5O", "50 LEVEL", "-"}) {
            SCOPED_TRACE("level '" + level + "'");
            lines l = h.sample;
            l[h.level_line - 1] = level;
            expect_refused(
                h, joined(l),
                "line " + std::to_string(h.level_line) + ", the security level, is not a number");
        }
        // A level between blanks, or with a sign, is a number.
        for (std::string level : {" 50 ", "+50"}) {
            lines l = h.sample;
            l[h.level_line - 1] = level;
            read(joined(l));
            EXPECT_EQ(visit::drop_refusal, "");
            EXPECT_EQ(user.security, 50);
        }
    }
}

TEST_F(DropFiles, LocalStartTakesWhatThereIs) {
    // The sysop is served with the local defaults, not the file's caller: nothing refused.
    for (const host_file& h : hosts) {
        SCOPED_TRACE(h.io.name);
        // On a normal start each of these would be refused: empty, too few lines, and no line end
        // within 4096 bytes.
        for (std::string contents :
             {std::string(""), std::string("ONE LINE\r\n"), std::string(5000, 'x')}) {
            dir.write(h.io.name, contents);
            // The start is set up by hand instead of through read(), because the command line
            // needs its LOCAL argument.
            fixtures::reset_modules({"PORTICO.CFG", dir.at(h.io.name), "LOCAL"});
            h.io.read();
            EXPECT_EQ(visit::drop_refusal, "");
            EXPECT_FALSE(dir.exists("DRPFAULT.ERR"));
        }
    }
}

TEST_F(DropFiles, FileThatCannotBeReadIsRefusedAndNotWrittenBack) {
    ::setenv("RETRY_COUNT", "1", 1);
    ::unsetenv("DRIVE_Q");
    struct unreadable_case {
        std::string name;  // beside the host's file name
        std::string reason;
    };
    for (const host_file& h : hosts) {
        std::filesystem::create_directory(dir.at("AS_DIR"));
        // A directory that bears the drop file's name exists but cannot be read as a file, which
        // gives the access-denied case.
        std::filesystem::create_directory(dir.at("AS_DIR/" + h.io.name));
        // In order: no file, no directory, a drive without a DRIVE_Q setting, and the directory
        // made above. The last reason has no closing bracket because the DOS text goes on after
        // it.
        const unreadable_case cases[] = {
            {dir.at(h.io.name), "(DOS: File not found)"},
            {dir.at("NO_DIR\\" + h.io.name), "(DOS: Path not found)"},
            {"Q:\\BBS\\" + h.io.name,
             "(DOS: Bad drive number): set DRIVE_Q to the directory of drive Q:"},
            {dir.at("AS_DIR/" + h.io.name), "(DOS: File access denied"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::filesystem::remove(dir.at("DRPFAULT.ERR"));
            // read() would create the file first, so the modules are reset with the bare name and
            // the reader is called directly.
            fixtures::reset_modules({"PORTICO.CFG", c.name});
            h.io.read();
            // 25 is the length of "Can't read the drop file " with its final blank.
            EXPECT_EQ(visit::drop_refusal.substr(0, 25 + c.name.size()),
                      "Can't read the drop file " + c.name);
            EXPECT_NE(visit::drop_refusal.find(c.reason), std::string::npos) << visit::drop_refusal;
            EXPECT_EQ(dir.read("DRPFAULT.ERR").substr(0, 15 + c.name.size()),
                      "Unable to read " + c.name);
            // The caller state is as initialised: no name, no level, no port.
            EXPECT_EQ(caller_name, "");
            EXPECT_EQ(user.security, 0);
            EXPECT_EQ(com_port, 0);
            if (h.io.write) h.io.write();
            // A write-back here would have created a file out of the blank state.
            EXPECT_FALSE(dir.exists(h.io.name));
        }
        std::filesystem::remove_all(dir.at("AS_DIR"));
    }
    // The log entry in full.
    std::filesystem::remove(dir.at("DRPFAULT.ERR"));
    // The log was just removed, so the comparison below sees exactly one entry.
    fixtures::reset_modules({"PORTICO.CFG", dir.at("DOOR.SYS")});
    visit::read_door_sys();
    std::string name = dir.at("DOOR.SYS");
    EXPECT_EQ(dir.read("DRPFAULT.ERR"), "Unable to read " + name + "\r\nFilename = " + name +
                                            "\r\nError is = DOS: File not found\r\n");
    ::unsetenv("RETRY_COUNT");
}

TEST_F(DropFiles, NothingIsReadOnceTheVisitIsEnding) {
    for (const host_file& h : hosts) {
        SCOPED_TRACE(h.io.name);
        io = h.io;
        prepare(joined(h.sample));
        // The flag has to be set between prepare() and the reader, which is why read() is not used
        // here.
        end_requested = true;
        h.io.read();
        EXPECT_EQ(caller_name, "");
        // 0x2020 is two blanks seen as a 16-bit number; the sample's 512 would show that the file
        // had been read.
        EXPECT_EQ(pcbsys.download_kbytes, 0x2020);  // the blank image of the start
        if (h.io.write) h.io.write();
        EXPECT_EQ(dir.read(h.io.name), joined(h.sample));
        EXPECT_FALSE(dir.exists("DRPFAULT.ERR"));
        EXPECT_EQ(visit::drop_refusal, "");
    }
}

TEST_F(DropFiles, FileThatCannotBeReplacedAtExitStaysAndIsLogged) {
    for (const host_file& h : {sfdoors, callinfo, userinfo}) {
        SCOPED_TRACE(h.io.name);
        io = h.io;
        read(joined(h.sample));
        std::filesystem::remove(dir.at(h.io.name));
        // The read succeeded, so the writer does try; the directory now under the file's name
        // makes it fail.
        std::filesystem::create_directory(dir.at(h.io.name));  // no file to replace
        h.io.write();
        // 5 is the DOS code for access denied, the same error the log spells out below.
        EXPECT_EQ(visit::io_status, 5);
        // The directory is empty and could be deleted by a plain remove, so its survival is
        // checked separately.
        EXPECT_TRUE(std::filesystem::is_directory(dir.at(h.io.name)));
        std::string name = dir.at(h.io.name);
        EXPECT_EQ(dir.read("DRPFAULT.ERR"), "Could not write " + name + "\r\nFilename = " + name +
                                                "\r\nError is = DOS: File access denied, (Trying "
                                                "to write to an RO file or directory full)\r\n");
        std::filesystem::remove(dir.at(h.io.name));
        // The log is compared as a whole, so the next format must start without this entry.
        std::filesystem::remove(dir.at("DRPFAULT.ERR"));
    }
}

}  // namespace
