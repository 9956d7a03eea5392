// Signals that stand for the PC's break keys.
#pragma once

namespace platform {

// Ctrl-C and Ctrl-\ do nothing; a peer that goes away never kills the program by SIGPIPE.
void ignore_break();

}  // namespace platform
