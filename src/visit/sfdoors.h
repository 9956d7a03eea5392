// The SFDOORS.DAT drop file: 32 lines (hosts write from 19 to 39) read at start into the
// caller state, written back at exit with the fields the visit changed brought up to date,
// each in the room and the form its line had, and every other line as the host wrote it.
#pragma once

#include "visit/drop_file_lines.h"

namespace visit {

inline drop_file_text sfdoors_file;  // the file as read

void read_sfdoors();
// Nothing is written when the file could not be read at start.
void write_sfdoors();

}  // namespace visit
