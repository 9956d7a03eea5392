// Notes for whoever started the program (the sysop's shell, the host's log of a door):
// written to standard error as the process ends, after the console and the caller's line
// are given back, so they stand on the shell's own lines. Never while standard error is
// the caller's line, where the caller would read them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline std::string host_note;       // what goes to standard error at the end
inline std::string host_note_name;  // in front of each line; empty: the name it was run by

// Forgets any note. The first call makes the note's writer the last thing the process
// does, so it is made before the console and the line are opened.
void init_host_note();
// Adds a line to the note after the program's name ("portico: ", a door's own), unless
// standard error is the caller's line (or, before the line is open, would be).
void note_for_host(std::string_view line);

}  // namespace platform
