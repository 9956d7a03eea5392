// What SFDOORS.DAT, CALLINFO.BBS and USERINFO.DAT share with DOOR.SYS: any line ends,
// lines kept whole, odd and missing files, and a write-back only of a file that was read.
#include <gtest/gtest.h>

#include <filesystem>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "fixtures/drop_file_samples.h"
#include "fixtures/module_state.h"
#include "menu/callinfo.h"
#include "menu/sfdoors.h"
#include "menu/startup.h"
#include "menu/userinfo.h"

using namespace caller;
using fixtures::joined;
using fixtures::lines;
using fixtures::padded;
using fixtures::split;

namespace {

// Runs one set of checks over the readers and writers of SFDOORS.DAT, CALLINFO.BBS and
// USERINFO.DAT. A row of hosts joins a file name and its two functions to a complete sample. A
// test copies the row's io into the fixture, passes bytes to read(), checks the globals the reader
// fills, then compares what written() gives back. The last three tests call the row's functions
// directly, because there the read must not happen or the write must fail.
struct host_file {
    fixtures::drop_file_io io;
    lines sample;
    std::size_t name_line;  // the caller's full name, from 1
};

// The order counts: the test of the common layout takes rows 0 and 1 by index, so USERINFO.DAT,
// laid out differently, has to stay behind them.
const host_file hosts[] = {
    {{"SFDOORS.DAT", menu::read_sfdoors, menu::write_sfdoors}, samples::sfdoors(), 2},
    {{"CALLINFO.BBS", menu::read_callinfo, menu::write_callinfo}, samples::callinfo(), 2},
    {{"USERINFO.DAT", menu::read_userinfo, menu::write_userinfo}, samples::userinfo(), 1},
};

class DropFiles : public fixtures::drop_file_test {
  protected:
    // The io starts empty because the file changes within a test; each loop sets it before the
    // first read().
    DropFiles() : drop_file_test({}) {}
};

TEST_F(DropFiles, SfdoorsAndCallinfoReadTheLinesOfTheirLayoutAlike) {
    for (const host_file& h : {hosts[0], hosts[1]}) {
        SCOPED_TRACE(h.io.name);
        io = h.io;
        read(joined(h.sample));
        EXPECT_EQ(menu::io_status, 0);
        EXPECT_EQ(pcbsys.user_number, 42);
        EXPECT_EQ(padded(pcbsys.full_name), "JOHN Q PUBLIC            ");
        EXPECT_EQ(padded(pcbsys.password), "SECRET      ");
        EXPECT_EQ(padded(pcbsys.first_name), "JOHN           ");
        EXPECT_EQ(padded(pcbsys.connect_speed), "57600");
        EXPECT_EQ(pcbsys.com_port, '2');
        EXPECT_EQ(com_port, 2);  // a caller on a line is reached on the port the file names
        EXPECT_EQ(pcbsys.minutes_left, 45);
        EXPECT_EQ(minutes_left(), 45);
        EXPECT_EQ(user.security, 50);
        EXPECT_EQ(user.uploads, 3);
        EXPECT_EQ(user.downloads, 14);
        EXPECT_EQ(pcbsys.time_allowed, 60);
        EXPECT_EQ(pcbsys.node_number, 3);
        EXPECT_EQ(pcbsys.download_kbytes, 512);
        EXPECT_EQ(padded(user.home_phone), "217-555-0100 ");
        EXPECT_EQ(padded(user.city), "SPRINGFIELD, IL         ");
    }
}

TEST_F(DropFiles, ComeBackWithTheLineEndsTheyWereReadWith) {
    struct ending_case {
        std::string name, end;
    };
    for (const host_file& h : hosts) {
        io = h.io;
        for (const auto& c : {ending_case{"CR LF", "\r\n"}, {"LF only", "\n"}, {"CR only", "\r"}}) {
            SCOPED_TRACE(h.io.name + ", " + c.name);
            read(joined(h.sample, c.end));
            EXPECT_EQ(padded(pcbsys.full_name), "JOHN Q PUBLIC            ");
            EXPECT_EQ(pcbsys.download_kbytes, 512);  // the last line but one
            EXPECT_EQ(written(), joined(h.sample, c.end));
        }
        // Mixed ends, and a last line without one, go back as CR LF.
        SCOPED_TRACE(h.io.name + ", mixed");
        std::string mixed = joined(h.sample);
        // Only the first CR LF becomes LF; the resize then cuts the two bytes that end the last
        // line.
        mixed.replace(mixed.find("\r\n"), 2, "\n");
        mixed.resize(mixed.size() - 2);
        read(mixed);
        EXPECT_EQ(written(), joined(h.sample));
    }
}

TEST_F(DropFiles, LongLinesAndWhatFollowsGoBackWhole) {
    // 13 + 287 makes 300 characters. The name field keeps the first 25, but the write-back must
    // return all 300.
    const std::string long_name = "JOHN Q PUBLIC" + std::string(287, 'X');
    const std::string after = "A LINE NO HOST DEFINES\r\n\x1a\x01\x02";
    for (const host_file& h : hosts) {
        SCOPED_TRACE(h.io.name);
        io = h.io;
        lines l = h.sample;
        l[h.name_line - 1] = long_name;
        read(joined(l) + after);
        EXPECT_EQ(padded(pcbsys.full_name), long_name.substr(0, 25));
        EXPECT_EQ(written(), joined(l) + after);
    }
}

TEST_F(DropFiles, ShortEmptyAndBinaryFiles) {
    std::string binary;
    // 37 is odd, so every run of 256 steps gives each byte value once, 16 times over in 4096
    // bytes. The end mark 0x1a first comes at i = 146.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>(i * 37 % 256);
    for (const host_file& h : hosts) {
        SCOPED_TRACE(h.io.name);
        io = h.io;
        for (std::size_t n : {0u, 1u, 5u}) {
            SCOPED_TRACE(std::to_string(n) + " lines");
            lines l(h.sample.begin(), h.sample.begin() + static_cast<std::ptrdiff_t>(n));
            read(joined(l));
            EXPECT_EQ(menu::io_status, 0);
            lines back = split(written());
            ASSERT_EQ(back.size(), h.sample.size());
            EXPECT_EQ(lines(back.begin(), back.begin() + static_cast<std::ptrdiff_t>(n)), l);
        }
        // Bytes of every value: what follows the DOS end mark stays byte for byte.
        read(binary);
        EXPECT_EQ(menu::io_status, 0);
        std::string back = written();
        std::string from_mark = binary.substr(binary.find('\x1a'));
        // Must hold before the next line: with a shorter result the unsigned subtraction would
        // wrap and substr would throw.
        ASSERT_GE(back.size(), from_mark.size());
        EXPECT_EQ(back.substr(back.size() - from_mark.size()), from_mark);
    }
}

TEST_F(DropFiles, MissingFileIsLoggedAndNotWrittenBack) {
    for (const host_file& h : hosts) {
        SCOPED_TRACE(h.io.name);
        io = h.io;
        // Clears the log of the row before, so the text compared below can only come from this
        // read.
        std::remove(dir.at("DRPFAULT.ERR").c_str());
        fixtures::reset_modules({"PORTICO.CFG", dir.at(h.io.name)});
        h.io.read();
        EXPECT_EQ(menu::io_status, 2);
        std::string name = dir.at(h.io.name);
        EXPECT_EQ(dir.read("DRPFAULT.ERR"), "Unable to read " + name + "\r\nFilename = " + name +
                                                "\r\nError is = DOS: File not found\r\n");
        // The caller state is as initialised: no name, no level, no port.
        EXPECT_EQ(caller_name, "");
        EXPECT_EQ(user.security, 0);
        EXPECT_EQ(com_port, 0);
        // A write after a failed read must not create a file the host never supplied.
        h.io.write();
        EXPECT_FALSE(dir.exists(h.io.name));
    }
}

TEST_F(DropFiles, NothingIsReadOnceTheVisitIsEnding) {
    for (const host_file& h : hosts) {
        SCOPED_TRACE(h.io.name);
        io = h.io;
        prepare(joined(h.sample));
        // Set after prepare() has put the file in place, so a skipped read cannot be mistaken for
        // a missing file.
        end_requested = true;
        h.io.read();
        EXPECT_EQ(caller_name, "");
        EXPECT_EQ(pcbsys.download_kbytes, 0x2020);  // the blank image of the start
        h.io.write();
        EXPECT_EQ(dir.read(h.io.name), joined(h.sample));
        EXPECT_FALSE(dir.exists("DRPFAULT.ERR"));
    }
}

TEST_F(DropFiles, FileThatCannotBeReplacedAtExitStaysAndIsLogged) {
    for (const host_file& h : hosts) {
        SCOPED_TRACE(h.io.name);
        io = h.io;
        read(joined(h.sample));
        std::filesystem::remove(dir.at(h.io.name));
        // The read has succeeded by now, so the writer does try to replace the file, and the
        // directory under its name makes that fail.
        std::filesystem::create_directory(dir.at(h.io.name));  // no file to replace
        h.io.write();
        EXPECT_EQ(menu::io_status, 5);
        EXPECT_TRUE(std::filesystem::is_directory(dir.at(h.io.name)));
        std::string name = dir.at(h.io.name);
        EXPECT_EQ(dir.read("DRPFAULT.ERR"), "Could not write " + name + "\r\nFilename = " + name +
                                                "\r\nError is = DOS: File access denied, (Trying "
                                                "to write to an RO file or directory full)\r\n");
        std::filesystem::remove(dir.at(h.io.name));
        std::filesystem::remove(dir.at("DRPFAULT.ERR"));
    }
}

}  // namespace
