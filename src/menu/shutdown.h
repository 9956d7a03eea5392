// The program's one exit routine.
#pragma once

#include <cstdint>

namespace menu {

// The end of a visit: log-off work and hang-up when the visit ended, the caller's data
// written back, the port and screen restored.
void write_back_visit();
// write_back_visit, then the process ends with exit_code.
[[noreturn]] void shutdown(std::uint16_t exit_code);

}  // namespace menu
