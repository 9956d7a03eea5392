// The start of a visit from the host's files: which host the command line names, the
// caller read from its drop file (or from PCBoard's files), and the toolkit opened on that
// caller. The door menu and the doors built on the toolkit start alike.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/pstr.h"

namespace visit {

enum class drop_file_kind {
    pcboard,
    door_sys,
    door32_sys,
    sfdoors_dat,
    callinfo_bbs,
    userinfo_dat
};
enum class pcboard_version { pcb_none, pcb_14x, pcb_145 };

inline support::pstr<255> drop_path;  // second argument, upper-cased
inline drop_file_kind drop_kind = drop_file_kind::pcboard;
inline pcboard_version pcb_version = pcboard_version::pcb_none;
inline std::int16_t io_status = 0;  // result of the last operation on a file

// Every toolkit module's initialisation, in the order the toolkit needs, this module's
// and the end's among them.
void init_modules();
// Those of a visit: all but the console (and the sysops' terminals on it) and the caller's
// line, which stay as they are for another visit of the same caller.
void init_visit_modules();
// The visit's own variables at their initial values.
void init_visit_state();

// The host a second argument names: the first of SFDOORS.DAT, DOOR32.SYS, DOOR.SYS,
// CALLINFO.BBS and USERINFO.DAT that it contains, otherwise PCBoard's system directory.
drop_file_kind drop_kind_of(std::string_view path);
// drop_path and drop_kind from the second argument; the host's files are opened denying
// others the right to write.
void name_host();
// The second argument is a PCBoard system directory: PCBOARD.SYS or PCBOARD.DAT is in it.
bool names_pcboard_directory();
// Reads the caller from the host's file (for PCBoard, the version check); a drop file that
// is refused ends the run here, with exit code 99. Each call reads the file afresh.
void read_caller();
// The toolkit opened on the caller read: the start-up of the host's kind (PCBoard's takes
// the serial access method from the configuration file, the others the interrupt-driven
// driver when asked), then the sysop's terminals served.
void open_toolkit(bool interrupt_driver);
// The start-up of the host's kind alone: for a visit after the first, whose sysops'
// terminals are served already.
void start_host_toolkit(bool interrupt_driver);
// The keyboard time-out of the hosts other than PCBoard, whose drop files set none:
// PORTICO_IDLE in minutes (0: none), else the default. The key wait restarts its count
// after 9999 seconds, so a longer limit would never be reached.
constexpr std::int16_t default_idle_minutes = 5;
constexpr std::int16_t max_idle_minutes = 166;
std::int16_t idle_minutes();
// Tells the sysop before the visit begins when the host's file cannot be written back at
// its end (a read-only drop file, a directory that takes no new file), on the console and
// on standard error. A LOCAL start, and DOOR32.SYS, write none back.
void check_write_back();
// The start-up for the hosts other than PCBoard.
void start_generic(bool interrupt_driver);
// The caller state of a LOCAL start with another host's drop file.
void local_defaults();

}  // namespace visit
