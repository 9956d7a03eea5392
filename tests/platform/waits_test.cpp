// Waits: they block until input or the deadline, but never when their own flush work has
// already moved the caller's bytes.
#include <gtest/gtest.h>

#include "platform/os/clock.h"
#include "platform/os/waits.h"

namespace {

class Waits : public testing::Test {
  protected:
    void SetUp() override { platform::use_test_clock(2026, 12, 21, 12, 0, 0); }
    void TearDown() override { platform::use_real_clock(); }
};

TEST_F(Waits, WaitLastsUntilItsDeadline) {
    std::int64_t start = platform::monotonic_ms();
    platform::wait_for_input(start + 700);
    EXPECT_EQ(platform::monotonic_ms() - start, 700);
}

TEST_F(Waits, FlushWorkThatMovesBytesEndsTheWait) {
    static bool move = true;
    void (*const mover)() = [] {
        if (move) ++platform::wait_progress;
    };
    platform::add_flush_hook(mover);
    std::int64_t start = platform::monotonic_ms();
    platform::wait_for_input(start + 1000);
    EXPECT_EQ(platform::monotonic_ms(), start);  // the caller looks again at once
    move = false;
    platform::wait_for_input(start + 1000);
    EXPECT_EQ(platform::monotonic_ms() - start, 1000);  // nothing moved: it blocks
    platform::remove_flush_hook(mover);
}

}  // namespace
