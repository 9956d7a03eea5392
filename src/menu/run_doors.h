// --run-doors: the whole door menu as one external program, for the Linux hosts that add
// it as such and only wait for it to end. A door the caller opens runs here (the host
// batch file that the menu wrote) on a terminal the program relays to the caller, with a
// drop file of its own; then the menu is shown again, with the caller read from what the
// door left: it may have changed the file, and the minutes it used are gone. The host's
// own drop file is written back at the end.
#pragma once

#include <string>

namespace menu {

// The drop file's (for PCBoard the system directory's) Linux path, absolute, as the door
// finds it in PORTICO_DROPFILE.
std::string dropfile_path();
// A batch file left from before is removed first, so that only this caller's door runs.
// Ends when the caller quits, says goodbye, hangs up, runs out of time or is timed out.
[[noreturn]] void run_doors();

}  // namespace menu
