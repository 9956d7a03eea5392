// The door menu's start-up: the visit started on the caller the host's files give, the
// menu's configuration and the title screen.
#pragma once

namespace menu {

inline bool menu_done = false;  // leave the menu loop

// Every module's initialisation, in the order the program needs.
void init_modules();
// The menu's own variables at their initial values, its log-off work registered.
void init_menu_state();
// The program's body, from the drop file to shutdown; it never returns.
[[noreturn]] void portico_main();

void init_menu();
void show_title();

}  // namespace menu
