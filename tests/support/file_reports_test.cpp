// A file as the sysop is told of it: the name the program used, the full Linux path it
// stood for, the working directory of a relative name, and the system's reason.
#include "support/file_reports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "fixtures/temp_dir.h"
#include "platform/dos/dos_files.h"

namespace {

TEST(FileReport, NamesTheFullPathAndTheWorkingDirectory) {
    fixtures::temp_dir dir;
    dir.write("PCB/PCBOARD.SYS", "");
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    ::setenv("DRIVE_C", dir.path().c_str(), 1);
    ::unsetenv("DRIVE_Q");
    platform::last_host_error = 0;
    const std::string in_cwd = ", in the working directory " + dir.path() + "): ";
    struct report_case {
        std::string name;
        std::string report;
    };
    const report_case cases[] = {
        {"DOORS.LST", "DOORS.LST (" + dir.at("DOORS.LST") + in_cwd + "why"},
        // Found without regard to case: the file as it is called.
        {"pcb\\pcboard.sys", "pcb\\pcboard.sys (" + dir.at("PCB/PCBOARD.SYS") + in_cwd + "why"},
        {"C:\\PCB\\PCBOARD.SYS", "C:\\PCB\\PCBOARD.SYS (" + dir.at("PCB/PCBOARD.SYS") + "): why"},
        {dir.at("DOORS.LST"), dir.at("DOORS.LST") + ": why"},
        {"Q:\\DOORS.LST", "Q:\\DOORS.LST: no such drive (DRIVE_Q is not set)"},
        {"DOORS.LST   ", "DOORS.LST (" + dir.at("DOORS.LST") + in_cwd + "why"},
    };
    for (const report_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(support::file_report(c.name, "why"), c.report);
    }
    ::unsetenv("DRIVE_C");
    ASSERT_EQ(::chdir("/"), 0);
}

TEST(FileReport, TheSystemsReasonWhenItsLastFailureWasThatFile) {
    fixtures::temp_dir dir;
    const std::string missing = dir.at("MISSING");
    ASSERT_NE(platform::open_file(missing, platform::access_read).error, 0);
    EXPECT_EQ(support::file_report(missing, "why"), missing + ": No such file or directory");
    // Another file's failure says nothing of this one.
    EXPECT_EQ(support::file_report(dir.at("OTHER"), "why"), dir.at("OTHER") + ": why");
    platform::last_host_error = 0;
}

}  // namespace
