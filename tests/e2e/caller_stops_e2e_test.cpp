// A caller's stop in the middle of a megabyte display, over a socketpair, a pty and TCP:
// after the caller's Ctrl-K, its Ctrl-S or the sysop's Ctrl-K no more reaches the caller
// than the transmit ring and what the kernel holds below the line; a paused caller gets
// the rest with Ctrl-Q, and one that holds its XOFF for a minute is not taken for gone.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "fixtures/pty_pair.h"
#include "fixtures/socket_caller.h"
#include "fixtures/test_board.h"

namespace {

constexpr std::string_view prompt = "Enter the Door to open";
// What a stop may still let through: the driver's transmit ring, and what the kernel
// holds of the display below the line.
constexpr std::size_t ring_bytes = 3000;
constexpr std::size_t kernel_remainder = 8192;
// Where in the display the stop comes.
constexpr std::size_t stop_after = 200000;

// Every line of the display as long as the others, so that bytes count lines; no caret in
// it, so that the "^K" of an abort stands out; its colours named, so that it reaches the
// caller as it stands.
std::string display_line(int n) {
    char number[8];
    std::snprintf(number, sizeof number, "%06d", n);
    return "\x1b[0;36;40mline " + std::string(number) + " of the long menu \x1b[1;37m" +
           std::string(40, static_cast<char>('A' + n % 26)) + "\r\n";
}

const std::string& megabyte_display() {
    static const std::string menu = [] {
        std::string m = "$NONSTOP$";
        for (int n = 0; m.size() < (1 << 20); ++n) m += display_line(n);
        return m;
    }();
    return menu;
}

// The number of the last display line whose number stands whole before `end` in the text.
int last_line_before(const std::string& text, std::size_t end) {
    constexpr std::string_view word = "line ";
    for (std::size_t at = text.rfind(word, end); at != std::string::npos && at > 0;
         at = text.rfind(word, at - 1)) {
        const std::size_t digits = at + word.size();
        if (digits + 6 <= end && text.find_first_not_of("0123456789", digits) == digits + 6)
            return std::atoi(text.c_str() + digits);
    }
    return -1;
}

struct line_case {
    const char* what;
    fixtures::caller_link link;
};
constexpr line_case line_kinds[] = {
    {"a socketpair", fixtures::caller_link::socket},
    {"a pty", fixtures::caller_link::pty},
    {"TCP", fixtures::caller_link::listen},
};

// All a pty takes before its writer must wait: the kernel counts none of it for the
// writer, so the program can neither bound it nor take it back.
std::size_t pty_size() {
    static const std::size_t size = fixtures::pty_pair().fill();
    return size;
}

// What may stand between the caller's side and the program's at a stop without being the
// program's: all a pty holds, and what TCP has delivered into the caller's receive buffer.
// A socketpair's queue is the program's own send buffer, and counts against it.
std::size_t callers_own(const fixtures::socket_caller& caller, const line_case& c) {
    switch (c.link) {
        case fixtures::caller_link::pty: return pty_size();
        case fixtures::caller_link::listen: return caller.unread();
        default: return 0;
    }
}

class CallerStops : public testing::Test {
  protected:
    void SetUp() override {
        board.write_menu({.access = "INTERRUPT", .menu_text = megabyte_display()});
        write_caller();
    }
    void write_caller() const {
        board.write_door_sys({.port = "COM1:", .node = "1", .name = "DEMO CALLER"});
    }
    fixtures::run_options visit() const { return board.start({"PORTICO.CFG", "DOOR.SYS"}); }

    // The caller has come to the middle of the display.
    static bool in_the_middle(fixtures::socket_caller& caller) {
        return caller.wait_until([&] { return caller.received().size() > stop_after; }, 30000);
    }
    // Renders until nothing has arrived for quiet_ms.
    static void wait_quiet(fixtures::socket_caller& caller, int quiet_ms) {
        for (int i = 0; i < 100; ++i) {
            std::size_t before = caller.received().size();
            caller.wait_until([] { return false; }, quiet_ms);
            if (caller.received().size() == before) return;
        }
    }
    // The rest of the display arrived in order, then the prompt.
    static void expect_whole_display(const fixtures::socket_caller& caller) {
        const std::string& got = caller.received();
        const std::string shown = megabyte_display().substr(9);  // without $NONSTOP$
        std::size_t first = got.find(display_line(0));
        ASSERT_NE(first, std::string::npos);
        EXPECT_TRUE(got.compare(first, shown.size(), shown) == 0) << "the display came damaged";
        EXPECT_NE(got.find(prompt, first + shown.size()), std::string::npos);
    }
    static void leave(fixtures::socket_caller& caller) {
        caller.type("Q\r");
        EXPECT_EQ(caller.wait_exit(15000), 50);
    }

    fixtures::test_board board;
};

// Read as fast as a terminal takes it, or as a slow line (40 KB a second) brings it: a
// caller on a slow line is heard while the display waits for it, its Ctrl-K after a second
// stops the display there.
TEST_F(CallerStops, CallersCtrlKLetsThroughNoMoreThanTheRingAndTheKernelsRemainder) {
    for (bool slow_line : {false, true}) {
        for (const line_case& c : line_kinds) {
            SCOPED_TRACE(std::string(c.what) + (slow_line ? ", a slow line" : ""));
            write_caller();
            fixtures::socket_caller caller(visit(), c.link);
            if (slow_line) {
                caller.stop_reading(true);
                for (int tenth = 0; tenth < 300 && caller.received().size() < 40000; ++tenth) {
                    caller.read_up_to(4096);
                    caller.wait_until([] { return false; }, 100);
                }
                ASSERT_GE(caller.received().size(), 40000u);
            } else {
                ASSERT_TRUE(in_the_middle(caller));
            }
            const std::size_t allowed = ring_bytes + kernel_remainder + callers_own(caller, c);
            caller.type("\x0b");
            const std::size_t at = caller.received().size();
            caller.stop_reading(false);
            ASSERT_TRUE(caller.wait_until(
                [&] { return caller.received().find(prompt, at) != std::string::npos; }, 30000));
            const std::size_t abort_mark = caller.received().find("^K", at);
            ASSERT_NE(abort_mark, std::string::npos);
            EXPECT_LE(abort_mark - at, allowed);
            // What followed the abort is the prompt, not the rest of the display.
            const int last_line = last_line_before(megabyte_display(), std::string::npos);
            EXPECT_EQ(caller.received().find(display_line(last_line)), std::string::npos);
            leave(caller);
        }
    }
}

TEST_F(CallerStops, CtrlSHoldsTheRestUntilCtrlQ) {
    for (const line_case& c : line_kinds) {
        SCOPED_TRACE(c.what);
        write_caller();
        fixtures::socket_caller caller(visit(), c.link);
        ASSERT_TRUE(in_the_middle(caller));
        const std::size_t allowed = ring_bytes + kernel_remainder + callers_own(caller, c);
        caller.type("\x13");
        const std::size_t at = caller.received().size();
        wait_quiet(caller, 1000);
        const std::size_t held_at = caller.received().size();
        EXPECT_LE(held_at - at, allowed);
        caller.wait_until([] { return false; }, 2000);
        EXPECT_EQ(caller.received().size(), held_at) << "output went on under XOFF";
        caller.type("\x11");
        ASSERT_TRUE(caller.wait_until(
            [&] { return caller.received().find(prompt, at) != std::string::npos; }, 30000));
        expect_whole_display(caller);
        leave(caller);
    }
}

// The console shows the display as it is written, the caller as it arrives: after the
// sysop's abort the two stand no further apart than a caller's stop lets through.
TEST_F(CallerStops, SysopsCtrlKLeavesConsoleAndCallerWithinTheSameBound) {
    const std::size_t line_length = display_line(0).size();
    for (const line_case& c : line_kinds) {
        SCOPED_TRACE(c.what);
        write_caller();
        fixtures::socket_caller caller(visit(), c.link);
        ASSERT_TRUE(in_the_middle(caller));
        caller.console_type("\x0b");
        const std::size_t at = caller.received().size();
        ASSERT_TRUE(caller.wait_until(
            [&] {
                return caller.received().find(prompt, at) != std::string::npos &&
                       caller.console().screen_text().find(prompt) != std::string::npos;
            },
            30000));
        const std::string console = caller.console().screen_text();
        // The console had begun the line after the last whole one it shows, which the "^K"
        // may have written over.
        const int on_console = last_line_before(console, console.find("^K")) + 1;
        const int at_caller = last_line_before(caller.received(), caller.received().find("^K", at));
        ASSERT_GT(on_console, 0) << console;
        ASSERT_GE(at_caller, 0);
        EXPECT_LE(at_caller, on_console) << "the caller got what the console never showed";
        // The abort throws away what a pty holds, which the caller then never sees.
        const std::size_t flushed = c.link == fixtures::caller_link::pty ? pty_size() : 0;
        EXPECT_LE(static_cast<std::size_t>(on_console - at_caller) * line_length,
                  ring_bytes + kernel_remainder + flushed)
            << "console at line " << on_console << ", caller at line " << at_caller;
        leave(caller);
    }
}

// A minute of XOFF, on a visit's clock that runs ten times as fast: longer than the bound
// for a line that takes nothing, which is no bound for a caller's own pause.
TEST_F(CallerStops, CallerWhoHoldsXoffForAMinuteGetsTheRestAndThePrompt) {
    fixtures::socket_caller caller(fixtures::on_fast_clock(visit(), 10),
                                   fixtures::caller_link::socket);
    ASSERT_TRUE(in_the_middle(caller));
    caller.type("\x13");
    wait_quiet(caller, 500);
    const std::size_t held_at = caller.received().size();
    caller.wait_until([] { return false; }, 6000);
    EXPECT_EQ(caller.received().size(), held_at);
    ASSERT_FALSE(caller.has_exited()) << caller.console().screen_text();
    caller.type("\x11");
    ASSERT_TRUE(caller.wait_until(
        [&] { return caller.received().find(prompt, held_at) != std::string::npos; }, 30000));
    expect_whole_display(caller);
    EXPECT_EQ(caller.console().screen_text().find("Carrier Lost"), std::string::npos);
    leave(caller);
}

}  // namespace
