// A door that the program runs while the caller waits (a shell script on Linux): in its
// own process group, in the current directory, with the caller's line as the program had
// it and the drop file's path in PORTICO_DROPFILE.
#pragma once

#include <string_view>

namespace platform {

// A door that the host's end signal ends gets this long after the signal is passed on.
constexpr int door_hang_up_ms = 2000;

// Runs the script at `path` (executable: itself, else with /bin/sh) with its standard
// input and output on line_fd when that is not -1, and waits until it ends. When the
// door's standard input is a terminal whose foreground this process has, the door's
// group has it meanwhile. The host's end signal is passed on to the door's whole group,
// which is killed if it is still there door_hang_up_ms later. False when nothing could
// be started; the door's own exit status does not matter.
bool run_door_program(std::string_view path, std::string_view dropfile, int line_fd);

}  // namespace platform
