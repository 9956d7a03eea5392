/*
 * Measures the sequence at the front of a buffer, rescanning from its first byte at each call, so
 * no state is kept between calls.
 */
#include "platform/line/control_sequence.h"

#include <cstddef>

namespace platform {

namespace {

constexpr char esc = 0x1b;

}  // namespace

int control_sequence_length(std::string_view raw) {
    if (raw.empty() || raw[0] != esc) return -1;
    if (raw.size() < 2) return 0;
    if (raw[1] == '[') {
        for (std::size_t i = 2; i < raw.size(); ++i) {
            auto b = static_cast<unsigned char>(raw[i]);
            // An index becomes a length: in ESC [ 2 ; 3 R the R stands at 5, giving 6.
            if (b >= 0x40 && b <= 0x7E) return static_cast<int>(i + 1);
            // A control or a byte above 0x7E cannot continue the sequence: ESC [ 2 ESC gives -1,
            // not 0.
            if (b < 0x20 || b > 0x3F) return -1;
        }
        return 0;
    }
    if (raw[1] == 'O') {
        if (raw.size() < 3) return 0;
        auto b = static_cast<unsigned char>(raw[2]);
        return b >= 0x40 && b <= 0x7E ? 3 : -1;
    }
    return -1;
}

}  // namespace platform
