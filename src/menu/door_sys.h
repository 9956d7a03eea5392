// The DOOR.SYS drop file: read at start into the caller state, written back at exit.
#pragma once

namespace menu {

void read_door_sys();
void write_door_sys();

}  // namespace menu
