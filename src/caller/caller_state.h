// Everything the toolkit knows about the caller, the host and its own files: one global
// instance of each variable, read and written directly by every part of the program.
#pragma once

#include <array>
#include <cstdint>

#include "caller/host_images.h"
#include "support/file_name.h"
#include "support/numbers.h"
#include "support/pstr.h"
#include "support/text_file.h"

namespace caller {

using support::file_name;
using support::pstr;

// Identity, command line and modes.
inline pstr<37> kit_version;       // the toolkit's version text, in the fatal-error log header
inline pstr<20> program_name;      // in messages, the error log header and the status line
inline file_name<50> config_file;  // first argument; "NONE" means none
inline file_name<50> system_dir;   // second argument; a three-character one loses its last
inline pstr<255> command_word;     // the current command word of input_line
inline std::int16_t command_number = 0;  // the digits of command_word
inline pstr<255> input_line;        // the caller's typed line, commands stacked behind the first
inline char exit_mode = '-';        // how the program was entered and is to be left
inline bool no_pause = false;       // no "More:" prompt and no end-of-page pause
inline bool end_requested = false;  // the visit is to end; never cleared once set
inline bool local_mode = true;      // no caller on the serial port
inline bool graphics_on = false;    // the caller receives ANSI colour sequences
inline std::int16_t com_port = 0;   // serial port number; -1 local for the foreign readers

// Directories and file names.
inline file_name<50> start_dir;      // current directory at start-up
inline file_name<50> play_dir;       // copy of start_dir, for $PLAY$
inline pstr<50> comspec;             // COMSPEC, the sysop's command interpreter
inline file_name<50> door_bat_path;  // system_dir joined with $DOOR.BAT
inline file_name<50> pcbsys_path;    // system_dir joined with PCBOARD.SYS

// The caller.
inline pstr<8> baud_text;  // connect speed as text
inline pstr<30> caller_name;
inline pstr<20> first_name;
inline pstr<4> language;                 // extension of display files in the caller's language
inline std::int16_t security_level = 0;  // effective level (expired level once expired)
inline std::int16_t current_conference = 0;
inline char activity_code = '0';           // what the caller is doing, for the status line
inline std::int16_t protocol_index = -99;  // -77 silences "Carrier Lost" at exit

// The host images.
inline pcbsys_rec pcbsys;
inline std::array<std::uint8_t, pcbsys_extra_size> pcbsys_extra;
inline std::uint16_t pcbsys_len1 = sizeof(pcbsys_rec);  // bytes the read obtained
inline std::uint16_t pcbsys_len2 = 0;
inline user_rec user;
// user.page_length came from the host (its user record, CALLINFO.BBS) or is the local
// start's; a drop file without one leaves the caller's window to tell it.
inline bool page_length_given = false;
// The record as read at the start, for a write-back that must be kept when the board has
// gone: it is written later only over the record as it was.
inline user_rec user_as_read;

// Sets every variable above to its initial value and takes the
// configuration file, system directory and third argument from the command line.
void init_caller_state();

}  // namespace caller
