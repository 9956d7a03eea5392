// The door menu: the menu screen, the door choice, the checks and the launch, which is a
// byte-for-byte copy of the door's batch file into the batch file the host runs next.
//
// The door list has one line per door, up to three words: the door's batch file, the
// minutes the caller must have left (0 when missing), the level the caller must have (the
// caller's own when missing, so the check passes).
#pragma once

#include <cstdint>

#include "support/pstr.h"

namespace menu {

inline std::int32_t door_choice = 0;   // the number typed; the largest for one beyond that
inline support::pstr<255> door_batch;  // the chosen door's words
inline support::pstr<255> door_minutes;
inline support::pstr<255> door_security;
inline support::pstr<255> door_words;  // what follows the level on the door's line
inline bool door_opened = false;       // the door's batch file was copied whole
// --run-doors: the menu runs the doors itself, and a door that is not found is logged.
inline bool doors_run_here = false;
// What stood behind the command word on the last command line (a goodbye typed as G Q
// asks for the quick log-off).
inline support::pstr<255> command_line_rest;

// A door's batch file larger than this is none: the host would not run it, and copying
// it must not fill the disk.
constexpr std::int64_t door_batch_limit = std::int64_t{4} << 20;

// What find_door found: the door opened, or why not.
enum class door_check { opened, not_found, needs_security, needs_time };

// Runs until a door was opened, the caller quit, or the visit is to end.
void menu_loop();
// Checks and opens door door_choice, with all messages; menu_done off on every failure.
void try_door();
// The look-up, the checks, and the opening of the door's batch file and the host's.
door_check find_door();

}  // namespace menu
