// What a terminal's bytes mean as keys, for the sysop's terminal and the caller's alike:
// a table of the raw sequences that terminals send for their keys (a row per spelling,
// synonyms as extra rows) with PC scan codes, the control-sequence grammar for those the
// table does not know, and UTF-8 characters taken back to CP437.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/scan_codes.h"

namespace platform {

enum class key_match : std::uint8_t { complete, partial, not_a_key };

struct key_sequence_match {
    key_match match = key_match::not_a_key;
    std::size_t length = 0;  // bytes of a complete sequence
    std::uint8_t scan = 0;   // its PC scan code
};

// The front of raw against the table of key sequences and Alt-letters (ESC and a letter).
key_sequence_match match_key_sequence(std::string_view raw);

// How one side's terminal is read.
struct key_reading {
    bool alt_letters = false;  // ESC and a letter is Alt and that letter
    bool utf8 = false;         // characters come as UTF-8; else each byte is a CP437 one
};

enum class key_kind : std::uint8_t { byte, extended, dropped };

// One key at the front of raw. A length of 0: the key may still grow (wait for more or
// for the escape time-out). Unknown sequences, broken UTF-8 and characters that CP437
// lacks are dropped; broken UTF-8 only as far as it is broken, so the next key survives.
struct decoded_key {
    std::size_t length = 0;
    key_kind kind = key_kind::dropped;
    std::uint8_t value = 0;  // the byte, or the extended key's scan code
};

// With final, nothing more comes for this key: a partial sequence is taken as the bytes
// it is (Alt and the letter, when the side has Alt-letters).
decoded_key decode_key(std::string_view raw, bool final, key_reading how);

}  // namespace platform
