// PCBOARD.SYS and the caller's USERS record, read at start and written back at exit.
#pragma once

namespace caller {

void save_pcbsys();
// The image blanked from offset 9 for 119 bytes, then save_pcbsys.
void save_pcbsys_logged_off();
void save_user();

}  // namespace caller
