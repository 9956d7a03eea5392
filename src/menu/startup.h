// The door menu's start-up: which host describes the caller, reading it, starting the
// toolkit and the title screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/pstr.h"

namespace menu {

enum class drop_file_kind { pcboard, door_sys, door32_sys, sfdoors_dat, callinfo_bbs, userinfo_dat };
enum class pcboard_version { pcb_none, pcb_14x, pcb_145 };

inline support::pstr<255> drop_path;  // second argument, upper-cased
inline drop_file_kind drop_kind = drop_file_kind::pcboard;
inline pcboard_version pcb_version = pcboard_version::pcb_none;
inline std::int16_t io_status = 0;  // result of the menu's last file operation
inline bool menu_done = false;      // leave the menu loop
inline bool event_ran = false;      // the scheduled event was started during log-off

// Every module's initialisation, in the order the program needs.
void init_modules();
// The menu's own variables at their initial values.
void init_menu_state();
// The program's body, from the drop file to shutdown; it never returns.
[[noreturn]] void portico_main();

// The host a second argument names: the first of SFDOORS.DAT, DOOR32.SYS, DOOR.SYS,
// CALLINFO.BBS and USERINFO.DAT that it contains, otherwise PCBoard's system directory.
drop_file_kind drop_kind_of(std::string_view path);
void init_menu();
// Reads the caller from the host's file (for PCBoard, the version check); a drop file that
// is refused ends the run here, with exit code 99. Each call reads the file afresh.
void read_caller();
// The start-up for the hosts other than PCBoard.
void start_generic();
// The caller state of a LOCAL start with another host's drop file.
void local_defaults();
void show_title();

}  // namespace menu
