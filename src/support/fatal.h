// The one way out for conditions the program cannot recover from: an entry in the error
// log "$door.err", the message to the operator and the caller, a pause for the operator,
// exit code 99. Every layer ends here; the toolkit's start-up registers the end itself,
// which needs the screen, the line and the macros of the layers above.
#pragma once

#include <cstdint>
#include <string>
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
// Names the file that the next fatal error concerns, with the system's reason for its
// last failure (or `reason` when the system gave none for that file), so that whoever
// started the program reads both in the error log and on standard error (file_report).
void note_failed_file(std::string_view file, std::string_view reason);
// That report, empty when no file was named.
const std::string& failed_file_report();
// For the fatal end: the message (as shown) and the report of the file, if one was named,
// noted for standard error.
void note_fatal_for_host(std::string_view message);
// Two bells on the console, then fatal_error of "Error: " and the text.
[[noreturn]] void report_error(std::string_view text);
// "[code] Can't open: " and the name last given to the file services.
[[noreturn]] void cant_open(std::uint16_t code);

}  // namespace support
