// The web console's messages: keys from the page decoded as the console decodes a
// terminal's, the visit's state as JSON, the framing of a message to the page.
#include <gtest/gtest.h>

#include <string>

#include "platform/console/web_messages.h"

using namespace platform;

namespace {

TEST(WebMessages, PagesKeysAreTheConsolesKeys) {
    struct key_case {
        std::string typed, keys;
    };
    const key_case cases[] = {
        {"3\r", "3\r"},
        {"\x1b[21~", std::string("\0\x44", 2)},            // F10
        {"\x1bOQ\x1b[B", std::string("\0\x3c\0\x50", 4)},  // F2, Down
        {"\x1b[1;2R", std::string("\0\x56", 2)},           // Shift-F3
        {"\x1bn\x1bH", std::string("\0\x31\0\x23", 4)},    // Alt-N, Alt-H
        {"\x1b", "\x1b"},                                  // Esc alone
        {"\x7f\b", "\x7f\b"},                              // backspace as either sends it
        {"caf\xc3\xa9", "caf\x82"},                        // UTF-8 to CP437
        {"\xe2\x82\xac!", "!"},                            // what CP437 lacks goes
        {"\x1b[99~x", "x"},                                // a sequence of no key goes
        {"\xc3", ""},                                      // broken UTF-8 goes
    };
    for (const key_case& c : cases) EXPECT_EQ(keys_of_page(c.typed), c.keys) << c.typed;
}

TEST(WebMessages, VisitsStateAsJson) {
    visit_status s;
    s.caller = "O\"NEIL\\ \xC9";  // CP437: a quote, a backslash, a box corner
    s.doing = "DOOR\x01";         // a control's glyph, as the console shows it
    s.level = 50;
    s.minutes_left = -3;
    s.minutes_on = 75;
    s.idle_seconds = 65;
    s.rows = 25;
    EXPECT_EQ(status_json(s),
              "{\"caller\":\"O\\\"NEIL\\\\ \u2554\",\"doing\":\"DOOR\u263A\",\"level\":50,"
              "\"left\":-3,\"on\":75,\"idle\":65,\"rows\":25}");
    EXPECT_EQ(json_utf8("a\nb\x7f"), "\"a\\u000ab\\u007f\"");
    EXPECT_EQ(node_list_json({}), "{\"nodes\":[]}");
    EXPECT_EQ(node_list_json({"1", "3-1234"}), "{\"nodes\":[\"1\",\"3-1234\"]}");
}

TEST(WebMessages, MessageToThePageIsItsJsonsLengthTheJsonAndTheTerminalsBytes) {
    EXPECT_EQ(page_message("", "\x1b[H"), std::string("\0\x02{}\x1b[H", 7));
    const std::string members(300, 'x');
    const std::string m = page_message(members, "");
    ASSERT_EQ(m.size(), 2 + 302u);
    EXPECT_EQ(static_cast<unsigned char>(m[0]) * 256 + static_cast<unsigned char>(m[1]), 302);
    EXPECT_EQ(m.substr(2, 1) + m.substr(m.size() - 1), "{}");
}

}  // namespace
