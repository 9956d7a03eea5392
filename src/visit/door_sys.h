// The DOOR.SYS drop file: 52 lines (31 from some hosts) read at start into the caller
// state, written back at exit with the values the visit changed brought up to date and
// every other line exactly as the host wrote it. One host leaves out line 5, the DTE rate:
// its file is read as if that line were empty and goes back in its own shorter layout.
#pragma once

#include <string>
#include <string_view>

#include "visit/drop_file_lines.h"

namespace visit {

inline drop_file_text door_sys_file;  // the file as read

void read_door_sys();
// Nothing is written when the file could not be read at start.
void write_door_sys();

// MM/DD/YY (any separators) as YYMMDD; a four-digit year gives its last two digits;
// positions beyond a short text are blanks.
std::string date_to_yymmdd(std::string_view text);
// A host date line for the YYMMDD field, in the form of the line as read: its separator
// (or '/'), its century when it had a four-digit year; a field that holds no date gives
// the line as read.
std::string date_line(std::string_view yymmdd, std::string_view as_read);

}  // namespace visit
