// What passes between the caller, the sysop and a door's terminal: a split Enter is one
// Enter, a UTF-8 caller types CP437 to a CP437 door and UTF-8 to a UTF-8 door, and what a
// door writes reaches the sysop's screen in CP437 whichever it speaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "caller/caller_state.h"
#include "fixtures/module_state.h"
#include "platform/line/line_charset.h"
#include "platform/pc/pc_screen.h"
#include "term/door_relay.h"

using namespace term;

namespace {

class DoorRelay : public testing::Test {
  protected:
    void SetUp() override { fixtures::reset_modules(); }
    void TearDown() override { fixtures::reset_modules(); }

    static std::string typed(std::string_view bytes) {
        door_relay.keys.clear();
        for (char b : bytes) caller_byte_for_door(static_cast<std::uint8_t>(b));
        return door_relay.keys;
    }
};

TEST_F(DoorRelay, CallersKeysReachTheDoorInItsCharacterSet) {
    struct key_case {
        const char* what;
        platform::charset caller;
        door_charset door;
        std::string_view bytes, door_gets;
    };
    const key_case cases[] = {
        {"CR LF is one Enter", platform::charset::cp437, door_charset::cp437, "a\r\nb", "a\rb"},
        {"CR NUL too", platform::charset::cp437, door_charset::cp437, {"a\r\0b", 4}, "a\rb"},
        {"LF alone stays", platform::charset::cp437, door_charset::cp437, "a\n\nb", "a\n\nb"},
        {"two Enters", platform::charset::cp437, door_charset::cp437, "\r\r\n", "\r\r"},
        {"a CP437 caller's bytes as they are", platform::charset::cp437, door_charset::cp437,
         "\x82\x1b[A\x0b\x13", "\x82\x1b[A\x0b\x13"},
        {"UTF-8 typed to a CP437 door", platform::charset::utf8, door_charset::cp437,
         "\u00e9\u2550\u20ac!", "\x82\xcd!"},
        {"UTF-8 typed to a UTF-8 door", platform::charset::utf8, door_charset::utf8,
         "\u00e9\u2550\u20ac!", "\u00e9\u2550!"},
        {"CP437 typed to a UTF-8 door", platform::charset::cp437, door_charset::utf8, "\x82\r",
         "\u00e9\r"},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.what);
        door_relay = {};
        platform::line_charset = c.caller;
        door_relay.charset = c.door;
        EXPECT_EQ(typed(c.bytes), c.door_gets);
    }
}

TEST_F(DoorRelay, TheEnterThatOpenedTheDoorSendsNoLineAfterIt) {
    door_relay = {};
    door_relay.after_cr = true;  // the menu took the CR; its LF comes late
    EXPECT_EQ(typed("\nyes\r"), "yes\r");
}

TEST_F(DoorRelay, KeysForADoorThatReadsNothingAreBounded) {
    door_relay = {};
    EXPECT_EQ(typed(std::string(door_keys_limit + 100, 'x')).size(), door_keys_limit);
}

TEST_F(DoorRelay, WhatTheDoorWritesReachesTheScreenInCp437) {
    for (door_charset cs : {door_charset::cp437, door_charset::utf8}) {
        SCOPED_TRACE(cs == door_charset::utf8 ? "utf8 door" : "cp437 door");
        fixtures::reset_modules();
        caller::pcbsys.display_flag = {'-', '1'};
        caller::local_mode = false;
        door_relay.charset = cs;
        // The box's first character cut between two writes.
        if (cs == door_charset::utf8) {
            door_wrote("\x1b[H\xE2\x95");
            door_wrote("\x90\u00e9");
        } else {
            door_wrote("\x1b[H\xCD\x82");
        }
        EXPECT_EQ(platform::screen_cell_at(1, 1).ch, 0xCD);
        EXPECT_EQ(platform::screen_cell_at(2, 1).ch, 0x82);
        EXPECT_EQ(door_relay.to_caller, "\x1b[H\xCD\x82");  // the line translates for the caller
    }
}

}  // namespace
