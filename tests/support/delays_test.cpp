// Delays on the virtual clock: how long they last and where they end early.
#include <gtest/gtest.h>

#include "fixtures/module_state.h"
#include "platform/os/clock.h"
#include "support/delays.h"
#include "support/dos_files.h"

using namespace support;

namespace {

class Delays : public testing::Test {
  protected:
    void SetUp() override { fixtures::reset_modules(); }
    void TearDown() override { platform::use_real_clock(); }
};

TEST_F(Delays, DelayLastsItsMilliseconds) {
    for (int ms : {0, 1, 55, 900, 1000, 2500}) {
        std::int64_t before = platform::monotonic_ms();
        delay_ms(ms);
        std::int64_t took = platform::monotonic_ms() - before;
        // The delay must end strictly after its time, even for 0, and at most 20 ms late: for 55
        // the accepted range is 56 to 75.
        EXPECT_GT(took, ms) << ms;
        EXPECT_LE(took, ms + 20) << ms;
    }
    EXPECT_EQ(multitasker, 0);
}

TEST_F(Delays, DelayEndsEarlyAtMidnight) {
    // The clock is set to 23:59:59 and moved on by 500 ms, leaving 500 ms until midnight. The 5000
    // ms delay must therefore end within 500 to 1099 ms.
    platform::use_test_clock(2026, 12, 21, 23, 59, 59);
    platform::advance_test_clock(500);
    std::int64_t before = platform::monotonic_ms();
    delay_ms(5000);
    std::int64_t took = platform::monotonic_ms() - before;
    EXPECT_GE(took, 500);
    EXPECT_LT(took, 1100);
}

TEST_F(Delays, GiveTimeReturnsAtTheNextSecond) {
    platform::advance_test_clock(300);
    std::int64_t before = platform::monotonic_ms();
    give_time();
    // The clock stood 300 ms into a second, so 700 ms remain until the next one.
    EXPECT_EQ(platform::monotonic_ms() - before, 700);
}

TEST_F(Delays, TickDelayCountsTicks) {
    std::int64_t before = platform::monotonic_ms();
    tick_delay(3000);
    std::int64_t took = platform::monotonic_ms() - before;
    EXPECT_GE(took, 3000);
    // The wait is measured in ticks of about 55 ms, so it may overrun by up to two of them, ending
    // by 3110 ms.
    EXPECT_LE(took, 3000 + 2 * 55);
}

TEST_F(Delays, TickDelayEndsEarlyWhenTheCountWraps) {
    // Put the 16-bit millisecond count just below its wrap: the wait ends when it wraps.
    while (static_cast<std::uint16_t>(static_cast<std::uint16_t>(platform::bios_ticks()) * 55u) <
           65000)
        platform::advance_test_clock(55);
    // The count now lies between 65000 and 65535, at most 536 ms from its wrap. That is about ten
    // ticks, well under the 1000 ms allowed below, while the full 3000 would run past 65535.
    std::int64_t before = platform::monotonic_ms();
    tick_delay(3000);
    EXPECT_LT(platform::monotonic_ms() - before, 1000);
}

}  // namespace
