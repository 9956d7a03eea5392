// The diagnostic output: standard output, or the debug capture file while it is open.
#pragma once

#include <string_view>

namespace support {

// Writes text as one line to log_output.
void write_log_output(std::string_view text);

}  // namespace support
