// The one way out for conditions the program cannot recover from: an entry in the error
// log "$door.err", the message to the operator and the caller, a pause for the operator,
// exit code 99. Every layer ends here; the toolkit's start-up registers the end itself,
// which needs the screen, the line and the macros of the layers above.
#pragma once

#include <cstdint>
#include <string_view>

namespace support {

// The error log, in the current directory.
constexpr std::string_view error_log_name = "$door.err";

// No fatal error under way.
void init_fatal();
// The fatal end of the visit; it does not return. Unregistered, the text goes to standard
// output before the exit.
inline void (*fatal_hook)(std::string_view text) = nullptr;

[[noreturn]] void fatal_error(std::string_view text);
// Two bells on the console, then fatal_error of "Error: " and the text.
[[noreturn]] void report_error(std::string_view text);
// "[code] Can't open: " and the name last given to the file services.
[[noreturn]] void cant_open(std::uint16_t code);

}  // namespace support
