#include "term/caller_keys.h"

#include <cstring>
#include <string_view>

#include "platform/console/key_decoder.h"
#include "platform/line/line_charset.h"
#include "platform/os/clock.h"

namespace term {

namespace {

// A caller's ESC and a letter are two keys: a caller has no Alt that means anything.
platform::key_reading caller_reading() {
    return {false, platform::line_charset == platform::charset::utf8};
}

}  // namespace

void init_caller_keys() {
    caller_raw_count = 0;
    caller_raw_since = 0;
}

void caller_byte(std::uint8_t b) {
    if (caller_raw_count == caller_raw.size()) return;
    if (caller_raw_count == 0) caller_raw_since = platform::monotonic_ms();
    caller_raw[caller_raw_count++] = static_cast<char>(b);
}

std::optional<caller_key> next_caller_key() {
    while (caller_raw_count > 0) {
        const std::int64_t now = platform::monotonic_ms();
        // A full buffer cannot wait for more: its front is taken as it stands.
        const bool final =
            caller_raw_count == caller_raw.size() || now - caller_raw_since >= caller_escape_ms;
        platform::decoded_key k = platform::decode_key(
            std::string_view(caller_raw.data(), caller_raw_count), final, caller_reading());
        if (k.length == 0) return std::nullopt;
        caller_raw_count -= k.length;
        std::memmove(caller_raw.data(), caller_raw.data() + k.length, caller_raw_count);
        if (k.kind == platform::key_kind::byte) return caller_key{k.value, 0};
        if (k.kind == platform::key_kind::extended) return caller_key{0, k.value};
    }
    return std::nullopt;
}

std::int64_t caller_key_deadline() {
    return caller_raw_count > 0 ? caller_raw_since + caller_escape_ms : -1;
}

}  // namespace term
