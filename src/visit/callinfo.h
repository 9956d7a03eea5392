// The CALLINFO.BBS drop file, in either of two layouts. When line 1 is a number it has the
// 32-line layout of SFDOORS.DAT, read into more of the caller state (with fixed values for
// what it does not give) and written back with fewer lines brought up to date. Hosts write
// it in its own layout of 36 lines (31 from one, 35 without the birth date from another),
// of which only the minutes left go back.
#pragma once

#include "visit/drop_file_lines.h"

namespace visit {

inline drop_file_text callinfo_file;        // the file as read
inline bool callinfo_hosts_layout = false;  // the file has the hosts' own layout

void read_callinfo();
// Nothing is written when the file could not be read at start.
void write_callinfo();

}  // namespace visit
