// What the visit notes about the sysop's terminals: one line, in the caller log when the
// board keeps one, otherwise in the error log.
#include <gtest/gtest.h>

#include "caller/pcboard_dat.h"
#include "fixtures/sysop_visit.h"
#include "platform/console/console.h"
#include "support/strings.h"
#include "sysop/sysop_terminals.h"

namespace {

class SysopTerminals : public fixtures::sysop_visit {};

TEST_F(SysopTerminals, DroppedConsoleIsNotedInTheCallerLogOrElseTheErrorLog) {
    support::savestr(caller::node_name, "3");
    ASSERT_NE(platform::console_dropped_hook, nullptr);
    platform::console_dropped_hook();
    std::string entry = "      Console stopped reading: closed for this visit";
    entry.resize(62, ' ');
    EXPECT_EQ(dir.read("CALLER.LOG"), entry + "\r\n");
    EXPECT_FALSE(dir.exists("$door.err"));

    support::freestr(caller::caller_log);
    platform::console_dropped_hook();
    // 12:00 on 21 December 2026, the virtual clock's moment.
    EXPECT_EQ(dir.read("$door.err"),
              "12-21-26 12:00 (3) Console stopped reading: closed for this visit\r\n");
    EXPECT_EQ(dir.read("CALLER.LOG"), entry + "\r\n");
}

}  // namespace
