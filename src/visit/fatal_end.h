// The end of a visit that cannot go on, for support's fatal_error: the error log's entry
// with its header (and, when a file failed, a third line that names it for the sysop), the
// message to the operator and the caller, the line and the capture file closed, a pause
// for the operator to read it.
#pragma once

#include <string_view>

namespace visit {

// fatal_error ends here from now on.
void init_fatal_end();
[[noreturn]] void fatal_end(std::string_view text);
// Gives the crash handler the log header's node, caller and program as they are now.
void note_crash_identity();
// Up to 15 seconds for the operator to read the message; a key ends it at once.
void delay_prompt();

}  // namespace visit
