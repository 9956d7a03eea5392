// Waits: they block until input or the deadline, but never when their own flush work has
// already moved the caller's bytes.
#include <gtest/gtest.h>

#include <csignal>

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

TEST_F(Waits, DueHookEndsTheWaitAtItsTime) {
    static std::int64_t due_in = -1;
    platform::add_due_hook([] { return due_in; });
    const std::int64_t start = platform::monotonic_ms();
    platform::wait_for_input(start + 1000);
    EXPECT_EQ(platform::monotonic_ms() - start, 1000);  // nothing due: the deadline
    due_in = 300;
    platform::wait_for_input(start + 5000);
    EXPECT_EQ(platform::monotonic_ms() - start, 1300);
    due_in = 9000;
    platform::wait_for_input(start + 2000);
    EXPECT_EQ(platform::monotonic_ms() - start, 2000);  // the deadline comes first
    due_in = -1;
}

// A signal that came before the wait blocked is not slept through, however far off the
// deadline; the next wait blocks again.
TEST_F(Waits, SignalThatCameBeforeTheWaitEndsIt) {
    struct sigaction sa {};
    sa.sa_handler = [](int) { platform::wait_signalled = 1; };
    ::sigaction(SIGUSR1, &sa, nullptr);
    platform::wake_on_signal(SIGUSR1);
    const std::int64_t start = platform::monotonic_ms();
    std::raise(SIGUSR1);
    platform::wait_for_input(start + 60000);
    EXPECT_EQ(platform::monotonic_ms(), start);
    platform::wait_for_input(start + 1000);
    EXPECT_EQ(platform::monotonic_ms() - start, 1000);
    ::signal(SIGUSR1, SIG_DFL);
}

}  // namespace
