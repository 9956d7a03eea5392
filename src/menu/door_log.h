// What happened to a door that did not end well (not found, not executable, an exit code
// other than 0, a signal), for the sysop: a line in the caller log, or on a board whose
// host keeps none (the other hosts' drop files), a line in PORTICO.LOG in the board's
// directory, with the node, the caller, the door, how it ended and its minutes.
#pragma once

#include <string_view>

#include "platform/os/door_program.h"

namespace menu {

constexpr std::string_view door_log_name = "PORTICO.LOG";

// Nothing for a door that ended with exit code 0.
void log_door_end(std::string_view door, const platform::door_outcome& how, int minutes);

}  // namespace menu
