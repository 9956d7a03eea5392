// The host's clock set while a caller is on: faketime's library steps the wall clock of the
// real program (the clock the system never sets left alone, as NTP or a sysop setting the
// date leaves it), and the visit goes on with the minutes it really had. The program is
// the one linked with shared libraries, into which the library can be preloaded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "fixtures/drop_file_samples.h"
#include "fixtures/pty_console.h"
#include "fixtures/test_board.h"

namespace {

constexpr int wait_ms = 10000;
constexpr std::string_view prompt = "Enter the Door to open";

// faketime's preload library where Debian puts it (the multiarch directory), or none.
std::string faketime_library() {
    std::error_code ec;
    for (const auto& dir : std::filesystem::directory_iterator("/usr/lib", ec)) {
        const std::filesystem::path lib = dir.path() / "faketime" / "libfaketime.so.1";
        if (std::filesystem::exists(lib, ec)) return lib;
    }
    return {};
}

// An offset of faketime's: "+N" or "-N" seconds.
std::string offset(std::int64_t seconds) {
    return (seconds < 0 ? "" : "+") + std::to_string(seconds);
}

class ClockSetDuringAVisit : public testing::Test {
  protected:
    void SetUp() override {
        library = faketime_library();
        if (library.empty())
            GTEST_SKIP() << "faketime is not installed (scripts/install-deps.sh installs it)";
        // Door 1 sets the clock back itself, as if the host's clock were set while it ran.
        board.write_menu({.doors = {{"DOOR1.SH", "",
                                     "echo -120 > " + board.at("faketime.rc") +
                                         "\nsleep 2\necho the door is done\n"}}});
    }

    // A remote caller on the pty with 60 minutes (10 of them credit) who logged on at
    // `logon`, the program's wall clock `start` seconds from the real one.
    fixtures::run_options visit(const std::string& logon, std::int64_t start,
                                const std::string& tz) const {
        board.write_door_sys({.port = "COM1:", .node = "1", .logon = logon});
        set_clock(offset(start));
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::map<std::string, std::string> env = {
            {"LD_PRELOAD", library},
            {"FAKETIME_TIMESTAMP_FILE", board.at("faketime.rc")},
            {"FAKETIME_NO_CACHE", "1"},
            {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
            // The library comes before the sanitizers' runtime, which they let be.
            {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"},
        };
        if (!tz.empty()) env["TZ"] = tz;
        fixtures::run_options o = board.start({"--run-doors", "PORTICO.CFG", "DOOR.SYS"}, env);
        o.binary = fixtures::preloadable_portico_binary();
        return o;
    }
    void set_clock(const std::string& to) const { board.write("faketime.rc", to + "\n"); }

    static bool shows(const fixtures::pty_console& c, std::string_view text) {
        return c.screen_text().find(text) != std::string::npos;
    }
    // The visit at the prompt for the seconds given, still on.
    static void stays(fixtures::pty_console& c, int ms) {
        c.wait_until([] { return false; }, ms);
        EXPECT_TRUE(c.running());
        EXPECT_FALSE(shows(c, "Time Limit Exceeded")) << c.screen_text();
    }
    // The caller quits; DOOR.SYS has the minutes really left: 60, or 59 when a minute
    // has turned since the logon.
    void quits_with_the_minutes_left(fixtures::pty_console& c) {
        c.type("Q\r");
        EXPECT_EQ(c.wait_exit(wait_ms), 50) << c.screen_text();
        const int left = std::stoi(samples::line_of(board.read("DOOR.SYS"), 19));
        EXPECT_GE(left, 59);
        EXPECT_LE(left, 60);
    }

    fixtures::test_board board;
    std::string library;
};

TEST_F(ClockSetDuringAVisit, TwoMinutesBackOrForthAtThePrompt) {
    for (std::string step : {"-120", "+120"}) {
        SCOPED_TRACE(step);
        fixtures::pty_console c(visit(fixtures::hh_mm(fixtures::minute_now()), 0, ""));
        ASSERT_TRUE(c.wait_until([&] { return shows(c, prompt); }, wait_ms)) << c.screen_text();
        set_clock(step);
        stays(c, 2500);
        quits_with_the_minutes_left(c);
    }
}

TEST_F(ClockSetDuringAVisit, TwoMinutesBackWhileADoorRuns) {
    fixtures::pty_console c(visit(fixtures::hh_mm(fixtures::minute_now()), 0, ""));
    ASSERT_TRUE(c.wait_until([&] { return shows(c, prompt); }, wait_ms)) << c.screen_text();
    c.type("1\r");
    ASSERT_TRUE(c.wait_until([&] { return shows(c, "the door is done"); }, wait_ms))
        << c.screen_text();
    ASSERT_TRUE(
        c.wait_until([&] { return !shows(c, "the door is done") && shows(c, prompt); }, wait_ms))
        << c.screen_text();
    stays(c, 1500);
    quits_with_the_minutes_left(c);
}

// Logged on at 02:59 summer time on the night it ends: three seconds later the clock
// reads 02:00 winter time.
TEST_F(ClockSetDuringAVisit, EndOfSummerTimeInBerlin) {
    std::tm end{};
    end.tm_year = 2026 - 1900;
    end.tm_mon = 9;
    end.tm_mday = 25;
    end.tm_hour = 1;  // 03:00 summer time is 01:00 UTC
    const std::int64_t summer_ends = ::timegm(&end);
    fixtures::pty_console c(visit("02:59", summer_ends - 3 - std::time(nullptr), "Europe/Berlin"));
    ASSERT_TRUE(c.wait_until([&] { return shows(c, prompt); }, wait_ms)) << c.screen_text();
    stays(c, 5000);
    quits_with_the_minutes_left(c);
}

}  // namespace
