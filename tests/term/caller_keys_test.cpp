// The caller's bytes as keys over time: a sequence cut between two reads is one key, a
// lone ESC becomes the Esc key once the escape time has passed, and the bytes waiting for
// the rest of a key never outgrow their buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/module_state.h"
#include "platform/os/clock.h"
#include "platform/pc/scan_codes.h"
#include "term/caller_keys.h"

using namespace term;

namespace {

namespace scan = platform::scan;

// How keys() shows an extended key.
std::string ext(std::uint8_t code) { return "<" + std::to_string(code) + ">"; }

class CallerKeys : public testing::Test {
  protected:
    void SetUp() override { fixtures::reset_modules(); }
    void TearDown() override { platform::use_real_clock(); }

    // Every key the bytes so far make: a byte as it is, an extended key as "<scan>".
    static std::string keys() {
        std::string out;
        while (std::optional<caller_key> k = next_caller_key())
            out += k->scan ? ext(k->scan) : std::string(1, static_cast<char>(k->byte));
        return out;
    }
    // Bytes fed one at a time, as the key wait takes them from the port.
    static std::string feed(std::string_view bytes) {
        std::string out;
        for (char b : bytes) {
            caller_byte(static_cast<std::uint8_t>(b));
            out += keys();
        }
        return out;
    }
};

TEST_F(CallerKeys, ReadsApartInTimeMakeOneKeyOrSeveral) {
    struct timed_case {
        const char* what;
        std::vector<std::string_view> reads;
        int pause_ms;  // between the reads
        std::string keys;
    };
    const timed_case cases[] = {
        {"Home cut between reads", {"\x1b[", "1~"}, 40, ext(scan::home)},
        {"F1 cut after ESC", {"\x1b", "OP"}, 90, ext(scan::f1)},
        {"a lone ESC, then typing", {"\x1b", "[1~"}, 150, "\x1b[1~"},
        {"ESC then a letter at once", {"\x1bq"}, 0, "\x1bq"},
        {"a report cut in three", {"\x1b[3", "1;8", "0R!"}, 30, "!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        init_caller_keys();
        std::string got;
        for (std::string_view r : c.reads) {
            got += feed(r);
            platform::advance_test_clock(c.pause_ms);
            got += keys();
        }
        platform::advance_test_clock(caller_escape_ms);
        got += keys();
        EXPECT_EQ(got, c.keys);
        EXPECT_EQ(caller_raw_count, 0u);
    }
}

TEST_F(CallerKeys, LoneEscapeWaitsForTheEscapeTimeThenIsTheEscKey) {
    init_caller_keys();
    EXPECT_EQ(feed("\x1b"), "");
    const std::int64_t deadline = caller_key_deadline();
    EXPECT_EQ(deadline, platform::monotonic_ms() + caller_escape_ms);
    platform::advance_test_clock(caller_escape_ms - 1);
    EXPECT_EQ(keys(), "");
    platform::advance_test_clock(1);
    EXPECT_EQ(keys(), "\x1b");
    EXPECT_EQ(caller_key_deadline(), -1);
}

TEST_F(CallerKeys, EndlessSequenceIsBoundedAndTypingAfterItSurvives) {
    init_caller_keys();
    std::string flood = "\x1b[" + std::string(1000, '1');
    std::string got = feed(flood);
    EXPECT_LE(caller_raw_count, caller_raw_size);
    got += feed(
        "R"
        "ok");
    platform::advance_test_clock(caller_escape_ms);
    got += keys();
    // Cut at the buffer's size, the sequence falls apart into typed bytes; the last
    // typing is there whole.
    EXPECT_EQ(got.substr(got.size() - 2), "ok");
    EXPECT_EQ(caller_raw_count, 0u);
}

}  // namespace
