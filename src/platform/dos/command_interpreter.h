// The sysop's command interpreter, run as a child on the sysop's terminal while the program
// waits for it.
#pragma once

#include <string_view>

namespace platform {

// Runs `program` (the shell that SHELL names when it is empty) with no arguments on the
// console, lent to it in its own mode meanwhile, and waits until it ends, or until the
// host's end signal, which hangs the shell up. Without a console the program runs with
// nothing to read or write. When the key that asked for it was typed on a terminal attached
// through the console socket, the shell runs there instead, on a pty of its own whose
// other end that terminal's client serves. False when nothing could be started.
bool run_command_interpreter(std::string_view program);

}  // namespace platform
