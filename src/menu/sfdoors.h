// The SFDOORS.DAT drop file: 32 lines read at start into the caller state, written back at
// exit with the fields the program keeps brought up to date, each in the room its line had.
// CALLINFO.BBS has the same layout.
#pragma once

#include <array>
#include <cstddef>

#include "menu/drop_file_lines.h"

namespace menu {

constexpr std::size_t sfdoors_line_count = 32;
// The lines that hold numbers; all others are text.
constexpr std::array<int, 11> sfdoors_number_lines = {1, 7, 11, 12, 13, 14, 16, 24, 27, 29, 30};

inline drop_file_text sfdoors_file;  // the file as read

void read_sfdoors();
// Nothing is written when the file could not be read at start.
void write_sfdoors();

}  // namespace menu
