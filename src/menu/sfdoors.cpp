/*
 * Maps the lines of one drop file format to the caller state and back. The reader keeps the whole
 * text in sfdoors_file, and the writer starts from that text, so lines without a field here return
 * as they were read. Text fields are laid over the old line and keep its length, while number
 * lines are replaced outright and may change theirs. The two line lists must stay in step: a field
 * read from line n is written to line n.
 */
#include "menu/sfdoors.h"

#include <string>
#include <vector>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "menu/drop_file_steps.h"
#include "support/numbers.h"

namespace menu {

using namespace caller;

void read_sfdoors() {
    // Starting from an empty text clears read_ok, so after either early return write_sfdoors
    // leaves the file alone.
    sfdoors_file = drop_file_text{};
    if (end_requested) return;
    if (!read_named_drop_file(sfdoors_line_count, sfdoors_file)) return;
    const drop_file_text& f = sfdoors_file;

    pcbsys.user_number = static_cast<std::uint16_t>(f.number(1));
    set_field(pcbsys.full_name, f.text(2, 25));
    set_field(pcbsys.password, f.text(3, 12));
    set_field(pcbsys.first_name, f.text(4, 15));
    set_field(pcbsys.connect_speed, f.text(5, 5));
    pcbsys.com_port = static_cast<std::uint8_t>(port_character(f.line(6)));
    com_port = com_port_of(f.line(6));  // a caller the file describes is reached on its port
    pcbsys.minutes_left = f.number(7);
    // A '1' anywhere in the line turns graphics on, so "1" and "-1" both do; the writer puts back
    // "-1" or "0".
    pcbsys.graphics_mode = f.text(10, 255).find('1') != std::string_view::npos ? 'Y' : 'N';
    user.security = static_cast<std::uint8_t>(f.number(11));
    user.uploads = static_cast<std::uint16_t>(f.number(12));
    user.downloads = static_cast<std::uint16_t>(f.number(13));
    pcbsys.time_allowed = f.number(14);
    pcbsys.credit_minutes = f.number(16);
    set_field(pcbsys.error_corrected_flag, f.text(21, 2));
    pcbsys.node_number = static_cast<std::uint8_t>(f.number(24));
    pcbsys.download_kbytes = f.number(27);
    set_field(user.home_phone, f.text(31, 13));
    set_field(user.city, f.text(32, 24));
    start_visit_clock(pcbsys.minutes_left);
}

void write_sfdoors() {
    write_named_drop_file(
        sfdoors_file, sfdoors_line_count, sfdoors_number_lines,
        [](std::vector<std::string>& lines) {
            // Lets the code below use the file's own line numbers. The vector holds all 32 lines
            // even if the file was shorter, so line(32) is its last element.
            auto line = [&](std::size_t n) -> std::string& { return lines[n - 1]; };
            line(1) = support::word_text(pcbsys.user_number);
            overlay(line(2), pcbsys.full_name);
            overlay(line(3), pcbsys.password);
            overlay(line(4), pcbsys.first_name);
            overlay(line(5), pcbsys.connect_speed);
            // The port is kept as a character, not a number: '1' gives "COM1:".
            line(6) = std::string("COM") + static_cast<char>(pcbsys.com_port) + ":";
            // The minutes of now: a value kept from the last prompt would give back the time
            // spent since.
            line(7) = support::int_text(minutes_left());
            line(10) = pcbsys.graphics_mode == 'Y' ? "-1" : "0";
            line(11) = support::word_text(user.security);
            line(12) = support::word_text(user.uploads);
            line(13) = support::word_text(user.downloads);
            line(14) = support::int_text(pcbsys.time_allowed);
            line(16) = support::int_text(pcbsys.credit_minutes);
            overlay(line(21), pcbsys.error_corrected_flag);
            line(24) = support::word_text(pcbsys.node_number);
            line(27) = support::int_text(pcbsys.download_kbytes);
            overlay(line(31), user.home_phone);
            overlay(line(32), user.city);
        });
}

}  // namespace menu
