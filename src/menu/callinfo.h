// The CALLINFO.BBS drop file: the 32-line layout of SFDOORS.DAT, read at start into more of
// the caller state (with fixed values for what it does not give), written back at exit with
// fewer lines brought up to date.
#pragma once

#include "menu/drop_file_lines.h"

namespace menu {

inline drop_file_text callinfo_file;  // the file as read

void read_callinfo();
// Nothing is written when the file could not be read at start.
void write_callinfo();

}  // namespace menu
