// The USERINFO.DAT drop file: 18 lines that give the caller's name, speed, minutes and a
// few counts, read at start, and written back at exit with three of them brought up to
// date. It names no security level and no port.
#pragma once

#include "visit/drop_file_lines.h"

namespace visit {

inline drop_file_text userinfo_file;  // the file as read

void read_userinfo();
// Nothing is written when the file could not be read at start.
void write_userinfo();

}  // namespace visit
