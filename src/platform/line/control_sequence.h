// The grammar of the control sequences that terminals send: the keys they do not spell
// with a character, and the reports they answer with (a cursor position).
#pragma once

#include <string_view>

namespace platform {

// The length of the control sequence (ESC [ parameters final byte, or ESC O and a final
// byte) at the front of raw: 0 while it is incomplete, -1 when raw begins no such sequence.
int control_sequence_length(std::string_view raw);

}  // namespace platform
