// The diagnostic output: standard output, or the debug capture file while it is open.
#pragma once

#include <string_view>

#include "support/text_file.h"

namespace support {

// The debug switch and where diagnostic lines go. The capture file takes them over while
// it is open; init_caller_state leaves both as the debug switch set them.
inline bool debug_trace = false;         // WIKDEBUG is "ON"
inline text_file* log_output = nullptr;  // null: standard output

// Module initialisation, before the caller state: log_output is standard output and
// debug_trace is on when WIKDEBUG is exactly "ON".
void init_debug_trace();

// Writes text as one line to log_output.
void write_log_output(std::string_view text);

}  // namespace support
