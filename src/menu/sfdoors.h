// The SFDOORS.DAT drop file: read at start into the caller state, written back at exit.
#pragma once

namespace menu {

void read_sfdoors();
void write_sfdoors();

}  // namespace menu
