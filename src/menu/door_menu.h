// The door menu: the menu screen, the door choice and the launch.
#pragma once

namespace menu {

// Runs until a door was opened, the caller quit, or the visit is to end.
void menu_loop();

}  // namespace menu
