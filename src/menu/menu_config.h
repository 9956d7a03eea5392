// The menu configuration file: six lines naming the serial access method, three display
// files, the host's batch file and the door list.
#pragma once

#include <array>

#include "support/pstr.h"

namespace menu {

inline support::pstr<255> comm_mode;        // "INTERRUPT": the interrupt-driven driver
inline support::pstr<255> title_display;    // shown after the title screen
inline support::pstr<255> menu_display;     // the list of doors, before every prompt
inline support::pstr<255> closing_display;  // shown when a door opened or the caller quit
inline support::pstr<255> host_batch;       // the batch file the host runs next
inline support::pstr<255> door_list;

// The six settings in the order of the file's lines.
inline const std::array<support::pstr<255>*, 6> menu_settings = {
    &comm_mode, &title_display, &menu_display, &closing_display, &host_batch, &door_list};

// Reads config_file once; a file that cannot be opened is a run-time error.
void read_menu_config();
// host_batch as the file to write: upper-cased; cut before its first full stop when it
// names a .BAT (the stop may lie in a directory name); the node on a multi-node board;
// then ".BAT". Called once the board has said whether it runs several nodes (PCBOARD.DAT,
// or the drop file).
void name_host_batch();

}  // namespace menu
