/*
 * Turns the front of a run of terminal bytes into one key per call and keeps no state: the caller
 * removes the returned length and calls again with the rest. Bytes that start with ESC go through
 * the key table, then Alt-letters if the side has them, then the control-sequence grammar; other
 * bytes are taken singly or as UTF-8. A length of 0 asks the caller to come back with more bytes,
 * or with final set once waiting is over.
 */
#include "platform/console/key_decoder.h"

#include "platform/line/control_sequence.h"
#include "platform/line/cp437.h"

namespace platform {

namespace {

struct raw_key {
    std::string_view sequence;
    std::uint8_t scan;
};

// The spellings of the keys that terminals send, a row each; synonyms are extra rows.
constexpr raw_key raw_keys_table[] = {
    // xterm
    {"\x1bOP", scan::f1},
    {"\x1bOQ", scan::f2},
    {"\x1bOR", scan::f3},
    {"\x1bOS", scan::f4},
    {"\x1b[15~", scan::f5},
    {"\x1b[17~", scan::f6},
    {"\x1b[18~", scan::f7},
    {"\x1b[19~", scan::f8},
    {"\x1b[20~", scan::f9},
    {"\x1b[21~", scan::f10},
    {"\x1b[1;2P", scan::shift_f1},
    {"\x1b[1;2Q", scan::shift_f2},
    {"\x1b[1;2R", scan::shift_f3},
    {"\x1b[1;2S", scan::shift_f4},
    {"\x1b[15;2~", scan::shift_f5},
    {"\x1b[17;2~", scan::shift_f6},
    {"\x1b[18;2~", scan::shift_f7},
    {"\x1b[19;2~", scan::shift_f8},
    {"\x1b[20;2~", scan::shift_f9},
    {"\x1b[21;2~", scan::shift_f10},
    {"\x1b[A", scan::up},
    {"\x1b[B", scan::down},
    {"\x1b[C", scan::right},
    {"\x1b[D", scan::left},
    {"\x1bOA", scan::up},
    {"\x1bOB", scan::down},
    {"\x1bOC", scan::right},
    {"\x1bOD", scan::left},
    {"\x1b[H", scan::home},
    {"\x1b[F", scan::end},
    {"\x1bOH", scan::home},
    {"\x1bOF", scan::end},
    // VT220 and the Linux console
    {"\x1b[1~", scan::home},
    {"\x1b[4~", scan::end},
    {"\x1b[2~", scan::insert},
    {"\x1b[3~", scan::del},
    {"\x1b[5~", scan::pg_up},
    {"\x1b[6~", scan::pg_dn},
    {"\x1b[[A", scan::f1},
    {"\x1b[[B", scan::f2},
    {"\x1b[[C", scan::f3},
    {"\x1b[[D", scan::f4},
    {"\x1b[[E", scan::f5},
    // Shift-F1..F10 as F11..F20 (VT220, the Linux console, rxvt)
    {"\x1b[23~", scan::shift_f1},
    {"\x1b[24~", scan::shift_f2},
    {"\x1b[25~", scan::shift_f3},
    {"\x1b[26~", scan::shift_f4},
    {"\x1b[28~", scan::shift_f5},
    {"\x1b[29~", scan::shift_f6},
    {"\x1b[31~", scan::shift_f7},
    {"\x1b[32~", scan::shift_f8},
    {"\x1b[33~", scan::shift_f9},
    {"\x1b[34~", scan::shift_f10},
    // rxvt
    {"\x1b[11~", scan::f1},
    {"\x1b[12~", scan::f2},
    {"\x1b[13~", scan::f3},
    {"\x1b[14~", scan::f4},
    {"\x1b[7~", scan::home},
    {"\x1b[8~", scan::end},
};

// A complete row is found by its prefix, so none may begin another.
constexpr bool no_row_begins_another() {
    // Two rows with the same spelling begin each other, so a duplicate fails the build as well.
    for (const raw_key& a : raw_keys_table)
        for (const raw_key& b : raw_keys_table)
            if (&a != &b && b.sequence.starts_with(a.sequence)) return false;
    return true;
}
static_assert(no_row_begins_another());

constexpr char esc = 0x1b;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Tells a whole key from the start of one. ESC [ 1 5 is the beginning of both the F5 and the
// Shift-F5 row, so it is partial; once ~ follows, the F5 row matches with length 5, and bytes
// after it are left for the next call. An empty raw begins every row and is partial too.
key_sequence_match match_table(std::string_view raw) {
    bool partial = false;
    for (const raw_key& row : raw_keys_table) {
        if (raw.starts_with(row.sequence))
            return {key_match::complete, row.sequence.size(), row.scan};
        if (row.sequence.starts_with(raw)) partial = true;
    }
    return {partial ? key_match::partial : key_match::not_a_key, 0, 0};
}

decoded_key one_byte(std::size_t length, std::uint8_t b) { return {length, key_kind::byte, b}; }
decoded_key extended(std::size_t length, std::uint8_t scan) {
    return {length, key_kind::extended, scan};
}
decoded_key dropped(std::size_t length) { return {length, key_kind::dropped, 0}; }

decoded_key decode_escape(std::string_view raw, bool final, key_reading how) {
    key_sequence_match m = how.alt_letters ? match_key_sequence(raw) : match_table(raw);
    if (m.match == key_match::complete) return extended(m.length, m.scan);
    if (m.match == key_match::not_a_key) {
        // No key, but perhaps a control sequence: a whole one is dropped in one piece, or its tail
        // would come out as typed characters. One that may still grow waits unless final is set,
        // and otherwise ESC alone is the key.
        int n = control_sequence_length(raw);
        if (n > 0) return dropped(static_cast<std::size_t>(n));
        if (n == 0 && !final) return {};
        return one_byte(1, static_cast<std::uint8_t>(esc));
    }
    if (!final) return {};
    // Reached with ESC O and nothing after it: the table calls that partial because F1 to F4 begin
    // so, and only the time-out shows that Alt-O was meant. Other partials, such as ESC [ 1, give
    // up just the ESC, and later calls read [ and 1 as characters.
    if (how.alt_letters && raw.size() >= 2 && is_letter(raw[1]))
        return extended(2, scan::alt(raw[1]));
    return one_byte(1, static_cast<std::uint8_t>(esc));
}

decoded_key decode_utf8(std::string_view raw, bool final) {
    const utf8_char c = decode_utf8_char(raw, final);
    if (c.length == 0) return {};
    // A negative byte means there is no CP437 character to hand on, yet the length still counts so
    // that the caller moves past it.
    return c.byte < 0 ? dropped(c.length) : one_byte(c.length, static_cast<std::uint8_t>(c.byte));
}

}  // namespace

key_sequence_match match_key_sequence(std::string_view raw) {
    key_sequence_match m = match_table(raw);
    // A partial match must win over the Alt-letter below, or ESC O would become Alt-O before the P
    // of F1 arrives.
    if (m.match != key_match::not_a_key) return m;
    // ESC O followed by more is a key the table does not know; alone it is Alt-O.
    bool ss3 = raw.size() > 2 && raw[1] == 'O';
    if (raw.size() >= 2 && raw[0] == esc && is_letter(raw[1]) && !ss3)
        return {key_match::complete, 2, scan::alt(raw[1])};
    return {};
}

// raw must hold at least one byte, since its first is read unchecked. That byte picks the path;
// without utf8, bytes from 0x80 up pass through unchanged.
decoded_key decode_key(std::string_view raw, bool final, key_reading how) {
    auto b = static_cast<std::uint8_t>(raw[0]);
    if (b == esc) return decode_escape(raw, final, how);
    if (b < 0x80 || !how.utf8) return one_byte(1, b);
    return decode_utf8(raw, final);
}

}  // namespace platform
