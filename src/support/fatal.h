// The one way out for conditions the program cannot recover from: an entry in the error
// log "$door.err", the message to the operator and the caller, a pause for the operator,
// exit code 99.
#pragma once

#include <cstdint>
#include <string_view>

namespace support {

// The error log, in the current directory.
constexpr std::string_view error_log_name = "$door.err";

// No fatal error under way.
void init_fatal();
[[noreturn]] void fatal_error(std::string_view text);
// Two bells on the console, then fatal_error of "Error: " and the text.
[[noreturn]] void report_error(std::string_view text);
// "[code] Can't open: " and the name last given to the file services.
[[noreturn]] void cant_open(std::uint16_t code);
// Gives the crash handler the log header's node, caller and program as they are now.
void note_crash_identity();
// Up to 15 seconds for the operator to read the message; a key ends it at once.
void delay_prompt();

}  // namespace support
