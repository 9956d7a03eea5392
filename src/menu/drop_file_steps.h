// What the readers and writers of the hosts' drop files do alike: take the file named on
// the command line (logging one that cannot be read), fill the caller fields that several
// of the files give in the same form, and write back only a file that was read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "caller/host_images.h"
#include "menu/drop_file_lines.h"

namespace menu {

// Reads the first `count` lines of the drop file named by the second argument (as typed);
// one that cannot be read is logged in DRPFAULT.ERR. Whether it was read.
bool read_named_drop_file(std::size_t count, drop_file_text& text);
// Writes the `count` lines of a file read at start back to it, once `update` has brought
// them up to date; io_status is the result, and a failure is logged in DRPFAULT.ERR. A
// file that could not be read is not written: its blank lines would replace what the host
// wrote.
void write_named_drop_file(const drop_file_text& text, std::size_t count,
                           std::span<const int> number_lines,
                           const std::function<void(std::vector<std::string>& lines)>& update);

// The port character of a "COM1:" line (its fourth), a blank when the line is shorter.
char port_character(std::string_view port_line);
// The port that line names: the digit 0 means a caller at the console (-1), any other
// character gives its code minus 48.
std::int16_t com_port_of(std::string_view port_line);
// pcbsys.node_number (the low byte), and network and node_name with it.
void set_node(std::int16_t node);
// pcbsys.conference and user.last_conference (the low byte), user.last_conference_word
// and current_conference.
void set_conference(std::int16_t conference);
// The readers' two-character flags: "-1" on, "00" off.
caller::flag_field drop_flag(bool on);

// The hosts that give only the minutes left, not when the call began: the visit begins
// now, and the time fields that no line fills (the logon minute, the time used today and
// the added time) take what makes minutes_left give those minutes, counting down from
// there. The allowance and the credit must be set first.
void start_visit_clock(std::int16_t minutes);

}  // namespace menu
