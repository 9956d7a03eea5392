// PCBOARD.SYS and the caller's USERS record: read at start into pcbsys and user, written
// back at exit with every byte the program does not interpret carried through.
#pragma once

namespace caller {

// Reads PCBOARD.SYS; a file that names no caller ends the program.
void load_pcbsys();
// Reads record pcbsys.user_number of the USERS file (PCBOARD.DAT read first).
void load_user();
// Writes the bytes read back (no more than were read), as the whole file or not at all.
void save_pcbsys();
// The image blanked from offset 9 for 119 bytes, then save_pcbsys.
void save_pcbsys_logged_off();
void save_user();

}  // namespace caller
