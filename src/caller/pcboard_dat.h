// The host's PCBOARD.DAT settings and the names of the door's resource files. The drop-file
// readers of other hosts set `network` and `node_name` themselves.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "support/pstr.h"
#include "support/strings.h"

namespace caller {

using support::saved_text;

inline saved_text sysop_name;          // $SYSOP$
inline bool local_graphics = false;    // ANSI graphics for a local start
inline saved_text users_file;          // the USERS file
inline saved_text caller_log;          // the host's caller log; empty: none is written
inline saved_text file_security_file;  // consulted before a file is shown or offered
inline saved_text node_status_file;
inline saved_text closing_file;    // shown when the caller leaves
inline saved_text modem_off_hook;  // modem command that takes the line off hook
inline bool ignore_cts = false;    // transmit without waiting for CTS
inline bool off_hook_at_exit = false;
inline bool pass_all_chars = false;         // the line editor's input filter is off
inline bool mark_sysop_exit = false;        // a blank sysop flag becomes 'X' at exit
inline bool check_expiry = false;           // registration expiry dates are honoured
inline std::int16_t keyboard_timeout = 0;   // minutes without a key; 0: no limit
inline bool network = false;                // the board runs several nodes
inline saved_text node_name;                // this node's number as text
inline std::int16_t node_poll_seconds = 0;  // between looks for chat requests
inline saved_text board_name;
inline support::pstr<4> archive_ext;          // ".ZIP" until the host names another
inline std::array<saved_text, 10> fkey_text;  // typed by Shift-F1 to Shift-F10
inline bool event_enabled = false;
inline support::pstr<7> event_start;  // HH:MM
inline std::int16_t event_lead = 0;
inline bool event_no_reduction = false;
inline std::int16_t printer_port = 0;  // 1 the first printer; 0 none
inline std::int16_t max_conference = 0;
inline bool strip_bit7 = false;  // graphics mode '7': the caller's bytes lose bit 7
// The colour parameters: 0 the default colour ("0" until PCBOARD.DAT gives one), 1 red,
// 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, 8 gray.
inline std::array<support::pstr<12>, 9> color_number_table;

// The door's resource names.
inline support::pstr<50> scratch_dir;  // no setting names these three directories
inline support::pstr<50> resource_dir;
inline support::pstr<50> mail_dir;
inline support::pstr<50> scratch_name;   // $SCRATCH$
inline support::pstr<50> mail_name;      // $MAIL$
inline support::pstr<50> resource_name;  // $R$

// All settings absent, zero or off (the archive extension ".ZIP").
void reset_pcboard_settings();
// Reads PCBOARD.DAT in system_dir; a file that cannot be opened is fatal (code 108).
void read_pcboard_dat();
// The USERS file's name from PCBOARD.DAT; none, or one holding control characters (a
// garbled file), is fatal with "Can't open" and the code, naming PCBOARD.DAT's line 29.
std::string users_file_name(std::uint16_t code);
// The scratch, resource and mail names, then `support::capture_path`.
void build_door_names();

}  // namespace caller
