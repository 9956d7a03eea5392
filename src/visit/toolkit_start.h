// The toolkit's start-up: break handling, the debug switch, and the steps that bring a
// known caller onto the console and the line.
#pragma once

namespace visit {

// The last command-line argument is exactly "LOCAL".
inline bool local_argument = false;

// Break keys ignored.
void install_handlers();
// The last argument is exactly "LOCAL".
bool last_argument_is_local();
// The PCBoard start-up: PCBOARD.SYS, PCBOARD.DAT and the user record, or the local
// defaults, then open_visit and the event check.
void start_toolkit();
// start_dir, and the serial access method from the first line of config_file.
void read_comm_method();
// The caller state of a local start without a host: the sysop, record 1 of USERS.
void start_local();
// What every local visit starts with: it began now, with 120 minutes, as caller record 1
// with the alarm on, in the record's conference, never ended by the time limit.
void begin_local_visit();
// The steps both start-ups end with: the local colour, the port, one carrier check, the
// status rows, the resource names, the capture file (when wanted) with its first line.
void open_visit(bool open_debug_capture);

}  // namespace visit
