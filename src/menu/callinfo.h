// The CALLINFO.BBS drop file: read at start into the caller state, written back at exit.
#pragma once

namespace menu {

void read_callinfo();
void write_callinfo();

}  // namespace menu
