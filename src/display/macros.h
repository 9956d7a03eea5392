// Macro expansion of every text shown with macros.
#pragma once

#include <array>
#include <cstdint>

namespace display {

// The header block of the message base; no message base is named, so it stays zero.
inline std::array<std::uint8_t, 128> msg_header{};

// The message-header buffer cleared.
void init_macros();

}  // namespace display
