// The toolkit's own start of a local visit on a PCBoard board.
#include "visit/toolkit_start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "caller/caller_state.h"
#include "fixtures/module_state.h"
#include "fixtures/temp_dir.h"
#include "platform/os/clock.h"

namespace {

TEST(ToolkitStart, LocalStartIsTheSysopWithTheMinutesComputed) {
    fixtures::temp_dir dir;
    std::string dat;
    for (int line = 1; line <= 150; ++line)
        dat += (line == 29 ? dir.at("pcb/USERS") : std::string()) + "\r\n";
    dir.write("pcb/PCBOARD.DAT", dat);
    std::string record(400, 'r');
    record.replace(0, 25, "SOMEONE ELSE             ");
    dir.write("pcb/USERS", record);
    fixtures::reset_modules({"PORTICO.CFG", dir.at("pcb"), "LOCAL"});
    visit::start_local();
    EXPECT_EQ(caller::caller_name, "SYSOP");
    EXPECT_EQ(caller::first_name, "SYSOP");
    EXPECT_EQ(caller::pcbsys.minutes_left, 120);  // not the blanks of an image never read
    platform::use_real_clock();
}

}  // namespace
