// The command line's forms: a visit of the caller the host describes, the answers that
// need no caller (usage, version), and whatever else a first argument starting with '-'
// asks for, each a row of one table.
#pragma once

#include <string>

namespace menu {

// Picks the form from the first argument and runs it; never returns.
[[noreturn]] void run_command_line();
// What --help prints, and what a command line that names no form gets on standard error.
std::string usage_text();

}  // namespace menu
