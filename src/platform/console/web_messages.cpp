/*
 * Builds the JSON and the framed messages that go to the browser, and turns what the browser's
 * terminal sends back into PC keyboard bytes. Text is converted to UTF-8 first and escaped after
 * that, so json_cp437 ends in json_utf8. The functions share no state, and each returns a new
 * string.
 */
#include "platform/console/web_messages.h"

#include "platform/console/key_decoder.h"
#include "platform/line/cp437.h"

namespace platform {

namespace {

void append_escaped(std::string& out, char c) {
    constexpr char hex[] = "0123456789abcdef";
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
    } else if (b < 0x20 || b == 0x7F) {
        out += "\\u00";
        out += hex[b >> 4];
        out += hex[b & 15];
    } else {
        out += c;
    }
}

// The value goes in as it is, so it must be JSON already. A length of 1 means only the opening
// brace is there, and no comma is due.
void append_member(std::string& out, std::string_view name, std::string_view value) {
    if (out.size() > 1) out += ',';
    out += '"';
    out += name;
    out += "\":";
    out += value;
}

}  // namespace

std::string json_cp437(std::string_view cp437) {
    std::string utf8;
    for (char c : cp437) utf8 += cp437_utf8[static_cast<unsigned char>(c)].text();
    return json_utf8(utf8);
}

std::string json_utf8(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) append_escaped(out, c);
    return out + '"';
}

std::string status_json(const visit_status& s) {
    std::string out = "{";
    append_member(out, "caller", json_cp437(s.caller));
    append_member(out, "doing", json_cp437(s.doing));
    append_member(out, "level", std::to_string(s.level));
    append_member(out, "left", std::to_string(s.minutes_left));
    append_member(out, "on", std::to_string(s.minutes_on));
    append_member(out, "idle", std::to_string(s.idle_seconds));
    append_member(out, "rows", std::to_string(s.rows));
    return out + '}';
}

std::string node_list_json(const std::vector<std::string>& labels) {
    std::string out = "{\"nodes\":[";
    for (const std::string& label : labels) {
        if (out.back() != '[') out += ',';
        out += json_utf8(label);
    }
    return out + "]}";
}

std::string page_message(std::string_view members, std::string_view terminal) {
    // The length counts the two braces: 300 bytes of members give 302, 0x012E, sent as 0x01 and
    // 0x2E. Two bytes can tell at most 65535.
    const std::size_t json = members.size() + 2;  // a state is a few hundred bytes
    std::string out;
    out += static_cast<char>((json >> 8) & 0xFF);
    out += static_cast<char>(json & 0xFF);
    out += '{';
    out += members;
    out += '}';
    return out += terminal;
}

std::string keys_of_page(std::string_view typed) {
    std::string keys;
    while (!typed.empty()) {
        const decoded_key k = decode_key(typed, true, {.alt_letters = true, .utf8 = true});
        // Nothing could be decoded, and without this the loop would never end.
        if (k.length == 0) break;
        // An extended key is two bytes, a zero and its code; relay_from_page looks for that zero
        // so as not to cut the pair apart.
        if (k.kind == key_kind::extended) keys += '\0';
        if (k.kind != key_kind::dropped) keys += static_cast<char>(k.value);
        typed.remove_prefix(k.length);
    }
    return keys;
}

}  // namespace platform
