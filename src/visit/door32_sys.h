// The DOOR32.SYS drop file of the hosts that run doors on Linux: 11 lines that give the
// caller's line (its type and handle), name, level, minutes and emulation. It is read at
// start and never written back, since no host reads it again; a door's own copy is
// written.
#pragma once

#include <string>
#include <string_view>

#include "visit/drop_file_lines.h"

namespace visit {

inline drop_file_text door32_sys_file;  // the file as read

void read_door32_sys();
// The file for a door whose terminal the program relays: its line is standard input and
// output (handle 0; a telnet type becomes a serial one, since the relay speaks the
// telnet), and the minutes left those of now. The host's own file is never written.
void write_door32_sys();

struct door32_line {
    std::string name;     // as COMLINK names a line
    std::string refusal;  // why the handle is not the line; empty when it is, or names none
};

// The line that a type (line 1) and a handle (line 2) give: a handle that the host handed
// over (open at the start, a terminal or a connected stream socket) is the line, with
// telnet for type 2; anything else is stdio: hosts write 0 and -1 for a caller on standard
// input and output, and any other handle is refused, with the reason.
door32_line door32_line_of(std::string_view type, std::string_view handle);

}  // namespace visit
