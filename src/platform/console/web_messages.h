// What the web console's page and its server say on a node's WebSocket. To the page: binary
// messages, each a 16-bit length (high byte first), a JSON object of that many bytes (the
// visit's state, whether the page's keys count, how the visit ended), then bytes for the
// page's terminal; at most one such message per screen change. From the page: text, its
// first letter saying what: keys as the page's terminal sends them, or taking and giving
// back the keyboard. The grid's WebSocket gets the live nodes as a JSON text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console_protocol.h"

namespace platform {

constexpr char page_keys = 'k';  // followed by what the page's terminal sent
constexpr char page_take = 't';
constexpr char page_give = 'g';

// A text as a JSON string, quotes included: CP437 bytes as their glyphs, or UTF-8 bytes as
// they stand (controls escaped either way).
std::string json_cp437(std::string_view cp437);
std::string json_utf8(std::string_view utf8);
// {"caller":...,"doing":...,"level":...,"left":...,"on":...,"idle":...,"rows":...}
std::string status_json(const visit_status& s);
// {"nodes":["1","2",...]}
std::string node_list_json(const std::vector<std::string>& labels);

// One message to the page: the members of a JSON object (without braces, empty for none)
// and bytes for its terminal.
std::string page_message(std::string_view members, std::string_view terminal);

// The PC keyboard bytes of what the page's terminal sent (an xterm's keys, its text as
// UTF-8), decoded as the console decodes a terminal's keys; what CP437 lacks is dropped.
std::string keys_of_page(std::string_view typed);

}  // namespace platform
