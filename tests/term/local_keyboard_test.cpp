// The local keyboard as the program reads it: through the waits, from the sysop's
// terminal (a pty here).
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "caller/caller_state.h"
#include "fixtures/module_state.h"
#include "fixtures/pty_pair.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/os/clock.h"
#include "platform/os/waits.h"
#include "term/local_screen.h"
#include "term/output.h"

using namespace term;

namespace {

class LocalKeyboard : public testing::Test {
  protected:
    void SetUp() override {
        ::setenv("LOCALCON", pty.slave_path().c_str(), 1);
        fixtures::reset_modules();
        platform::console_attach();
        pty.read_master(1000);
    }
    void TearDown() override {
        ::setenv("LOCALCON", "none", 1);
        fixtures::reset_modules();
        platform::use_real_clock();
    }

    std::string read_keys(std::size_t n) {
        std::string out;
        while (out.size() < n) out += static_cast<char>(read_local_key());
        return out;
    }

    fixtures::pty_pair pty;
};

TEST_F(LocalKeyboard, KeysArriveAsPcBytesInTheOrderTyped) {
    EXPECT_FALSE(local_key_pressed());
    pty.type("\x1b[Ax\x1bOP\xc3\xa9\x7f");
    EXPECT_TRUE(local_key_pressed());
    EXPECT_EQ(read_keys(7), std::string("\0\x48x\0\x3b\x82\x08", 7));
    EXPECT_FALSE(local_key_pressed());
}

TEST_F(LocalKeyboard, LoneEscapeIsAKeyAfterTheTimeOutAndASlowSequenceStillOne) {
    pty.type("\x1b");
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(local_key_pressed());
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(platform::escape_timeout_ms));
    EXPECT_EQ(read_local_key(), 27);

    std::thread rest([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pty.type("[B");
    });
    pty.type("\x1b");
    EXPECT_EQ(read_keys(2), std::string("\0\x50", 2));
    rest.join();
}

TEST_F(LocalKeyboard, FullBufferStopsTakingInputAndLosesNothing) {
    std::string typed;
    for (int i = 0; i < 200; ++i) typed += static_cast<char>('a' + i % 26);
    pty.type(typed);
    // The pty hands typed bytes on in its own time: all of them are there before the
    // program looks, or it may read them all on a later look and leave none waiting.
    int pending = 0;
    for (int tries = 0; tries < 200 && pending < static_cast<int>(typed.size()); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::ioctl(pty.slave(), FIONREAD, &pending);
    }
    ASSERT_EQ(pending, static_cast<int>(typed.size()));
    for (int i = 0; i < 5; ++i) platform::wait_for_input(platform::monotonic_ms() + 10);
    EXPECT_LE(platform::key_count, platform::key_buffer_size);
    int waiting = 0;
    ::ioctl(pty.slave(), FIONREAD, &waiting);
    EXPECT_GT(waiting, 0);  // left with the terminal, not read and dropped
    EXPECT_EQ(read_keys(typed.size()), typed);
}

TEST_F(LocalKeyboard, KeysThatWaitedForRoomComeWithoutFurtherTyping) {
    // More keys than the buffer holds, the last a lone ESC, typed while nobody reads.
    std::string typed = std::string(60, 'q') + "\x1b[B\x1b";
    pty.type(typed);
    for (int i = 0; i < 5; ++i) platform::wait_for_input(platform::monotonic_ms() + 10);
    EXPECT_EQ(read_keys(63), std::string(60, 'q') + std::string("\0\x50\x1b", 3));
    EXPECT_FALSE(local_key_pressed());
}

TEST_F(LocalKeyboard, KeysTypedDuringALocalVisitsOutputAreTakenAsItGoesOn) {
    caller::local_mode = true;
    caller::pcbsys.display_flag = {' ', '0'};
    // Output without end, as a long display gives it, until `done` or two seconds.
    auto output_until = [](auto done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done() && std::chrono::steady_clock::now() < end) output_text("text");
        return done();
    };
    pty.type("xy");
    EXPECT_TRUE(output_until([] { return local_keys == "xy"; })) << local_keys.str();
    pty.type("\x0b");  // Ctrl-K
    EXPECT_TRUE(output_until([] { return line_count >= 2000; })) << line_count;
    EXPECT_TRUE(local_keys.empty());
}

TEST_F(LocalKeyboard, WithoutAConsoleNoKeyEverArrives) {
    ::setenv("LOCALCON", "none", 1);
    fixtures::reset_modules();
    std::int64_t before = platform::monotonic_ms();
    EXPECT_FALSE(local_key_pressed());
    EXPECT_EQ(read_local_key(), 0);
    EXPECT_EQ(platform::monotonic_ms(), before);  // at once
}

TEST_F(LocalKeyboard, TerminalThatGoesAwayIsReleased) {
    ::setenv("LOCALCON", pty.slave_path().c_str(), 1);
    {
        fixtures::pty_pair gone;
        ::setenv("LOCALCON", gone.slave_path().c_str(), 1);
        fixtures::reset_modules();
        platform::console_attach();
    }  // both ends closed
    EXPECT_FALSE(local_key_pressed());
    EXPECT_FALSE(platform::console_attached());
    EXPECT_EQ(read_local_key(), 0);
}

}  // namespace
