// The program's one exit routine.
#pragma once

#include <cstdint>

namespace menu {

// Log-off work, hang-up, the caller's data written back, the port and screen restored,
// then the process ends with exit_code.
[[noreturn]] void shutdown(std::uint16_t exit_code);

}  // namespace menu
