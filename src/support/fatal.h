// The one way out for conditions the program cannot recover from.
#pragma once

#include <string_view>

namespace support {

// Tells the operator and the caller, closes the port and the capture file, ends with exit
// code 99.
[[noreturn]] void fatal_error(std::string_view text);

}  // namespace support
