// The door menu's start-up: the visit started on the caller the host's files give, the
// menu's configuration and the title screen.
#pragma once

#include <cstdint>

namespace menu {

inline bool menu_done = false;  // leave the menu loop

// Every module's initialisation, in the order the program needs.
void init_modules();
// Those of another visit of the same caller: the toolkit's, then the menu's own.
void init_visit_modules();
// The menu's own variables at their initial values, its log-off work registered.
void init_menu_state();
// From the drop file to the toolkit's start: the caller read, the menu's configuration,
// the line and the status rows up (the sysops' terminals are served apart, once a run).
// A visit that ends before it has begun goes to shutdown.
void start_visit();
// Before the caller sees a menu: the host's file checked for its write-back (a warning),
// and the host batch file's directory for a new file, without which no door opens (a
// fatal error that names the directory).
void check_board();
// What the run ends with: the caller's level, or at a goodbye PORTICO_GOODBYE_EXIT when it
// holds a number from 0 to 255, so that a host can tell a goodbye from a quit.
std::uint16_t exit_code();
// The program's body, from the drop file to shutdown; it never returns.
[[noreturn]] void portico_main();

void init_menu();
void show_title();

}  // namespace menu
