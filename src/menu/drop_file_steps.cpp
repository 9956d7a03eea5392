/*
 * Holds the steps that the readers and writers of several drop files share. A reader calls
 * read_named_drop_file, fills caller fields from the text it gets, and sets the time fields with
 * start_visit_clock last. At exit the same text goes to write_named_drop_file, which applies the
 * format's changes to a full set of lines. Both leave their result in io_status, from which
 * log_drop_fault decides whether to write an entry.
 */
#include "menu/drop_file_steps.h"

#include <string>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "menu/drop_fault_log.h"
#include "menu/startup.h"
#include "platform/process.h"
#include "support/dates.h"
#include "support/strings.h"

namespace menu {

using namespace caller;

bool read_named_drop_file(std::size_t count, drop_file_text& text) {
    std::string name = platform::arg(2);
    io_status = static_cast<std::int16_t>(read_drop_file(name, count, text));
    if (io_status == 0) return true;
    log_drop_fault(name, "1");
    return false;
}

void write_named_drop_file(const drop_file_text& text, std::size_t count,
                           std::span<const int> number_lines,
                           const std::function<void(std::vector<std::string>& lines)>& update) {
    // This failure value stands when the early return is taken, so the caller sees that nothing
    // was written.
    io_status = 1;
    if (!text.read_ok) return;
    std::vector<std::string> lines = text.lines_to_write(count, number_lines);
    update(lines);
    std::string name = platform::arg(2);
    io_status = static_cast<std::int16_t>(write_drop_file(name, lines, text));
    log_drop_fault(name, "2");
}

char port_character(std::string_view port_line) {
    return port_line.size() >= 4 ? port_line[3] : ' ';
}

std::int16_t com_port_of(std::string_view port_line) {
    char digit = port_character(port_line);
    // '1' is code 49 and gives 1; a missing port line gives a blank, 32 - 48 = -16.
    return static_cast<std::int16_t>(digit == '0' ? -1 : static_cast<unsigned char>(digit) - 48);
}

void set_node(std::int16_t node) {
    pcbsys.node_number = static_cast<std::uint8_t>(node);
    network = pcbsys.node_number > 0;
    support::savestr(node_name, std::to_string(node));
}

void set_conference(std::int16_t conference) {
    pcbsys.conference = static_cast<std::uint8_t>(conference);
    user.last_conference = static_cast<std::uint8_t>(conference);
    user.last_conference_word = static_cast<std::uint16_t>(conference);
    current_conference = conference;
}

flag_field drop_flag(bool on) {
    return on ? flag_field{'-', '1'} : flag_field{'0', '0'};
}

void start_visit_clock(std::int16_t minutes) {
    pcbsys.logon_minute = support::minutes_now();
    pcbsys.conference_add_time = 0;
    // With 60 minutes allowed, no credit and 45 left, this is 45 - 60 - 0 = -15.
    pcbsys.time_used_today =
        static_cast<std::int16_t>(minutes - pcbsys.time_allowed - pcbsys.credit_minutes);
}

}  // namespace menu
