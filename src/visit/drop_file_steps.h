// What the readers and writers of the hosts' drop files do alike: take the file named on
// the command line (refusing one that cannot be read or is no drop file of its kind), fill
// the caller fields that several of the files give in the same form, and write back only
// a file that was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "caller/host_images.h"
#include "visit/drop_file_lines.h"

namespace visit {

// What a kind of drop file must hold to be taken for one.
struct drop_file_kind_rules {
    std::string_view kind;  // the file's name, for messages: "DOOR.SYS"
    std::size_t min_lines;  // the shortest layout that hosts write
};

// While a door's own copy of the drop file is written or read back (--run-doors), its
// name; empty: the host's file, the one the second argument names (as typed).
inline std::string drop_copy_name;
// The drop file the readers and writers work on now.
std::string drop_file_name();

// Reads the drop file named by the second argument (as typed). One that cannot be read, is
// empty, too large or holds no line end early on is refused. Whether it was read.
bool read_named_drop_file(const drop_file_kind_rules& rules, drop_file_text& text);
// Once the layout is known: a file with fewer lines than the kind's shortest, or whose
// security level (line `level_line` of the layout; 0: the kind has none) is not a number,
// is refused; its lines are no longer taken to be written back. Whether it is taken. A
// LOCAL start takes what there is.
bool lines_fit(drop_file_text& text, const drop_file_kind_rules& rules, std::size_t level_line);
// Writes a file read at start back to it, once `update` has brought its lines up to date;
// io_status is the result, and a failure is logged in DRPFAULT.ERR. A file that was not
// read is not written: its blank lines would
// replace what the host wrote.
void write_named_drop_file(const drop_file_text& text,
                           const std::function<void(drop_file_text& out)>& update);

// The port a line names ("COM1:", "COM1", "1"): its first number, wherever it stands; 0
// means a caller at the console (-1); a line without a digit names no port (0).
std::int16_t com_port_of(std::string_view port_line);
// The port's character for pcbsys.com_port: the line's first digit, a blank without one.
char port_character(std::string_view port_line);
// pcbsys.node_number, and network and node_name with it.
void set_node(std::uint8_t node);
// pcbsys.conference and user.last_conference (as far as a byte holds it),
// user.last_conference_word and current_conference.
void set_conference(std::int16_t conference);
// The readers' two-character flags: "-1" on, "00" off.
caller::flag_field drop_flag(bool on);
// The caller's name: the whole of it, the first 25 characters in pcbsys.full_name, and
// the text before its first blank as the first name (empty without a blank).
void set_caller_name(std::string_view name);

// The hosts that give only the minutes left, not when the call began: the visit begins
// now, and the time fields that no line fills (the logon minute, the time used today and
// the added time) take what makes minutes_left give those minutes, counting down from
// there. The allowance and the credit must be set first.
void start_visit_clock(std::int16_t minutes);

}  // namespace visit
