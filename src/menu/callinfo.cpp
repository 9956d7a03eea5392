/*
 * Turns the numbered lines of a drop file into caller state at the start of a visit, and puts the
 * figures that moved during it back at the end. Both directions share callinfo_file: the read
 * fills it, and the write starts from those same lines, so the read has to come first. The visit
 * clock is started as the last step of the read, from the minutes just stored.
 */
#include "menu/callinfo.h"

#include <string>
#include <vector>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "menu/drop_file_steps.h"
#include "menu/sfdoors.h"
#include "support/dates.h"
#include "support/numbers.h"

namespace menu {

using namespace caller;

// The kept text is emptied before anything else, so a visit already ending, or a failed read,
// leaves no old lines behind and no caller field changed.
void read_callinfo() {
    callinfo_file = drop_file_text{};
    if (end_requested) return;
    if (!read_named_drop_file(sfdoors_line_count, callinfo_file)) return;
    const drop_file_text& f = callinfo_file;
    // Fetched once, so the last date on and the expiry date agree even if midnight passes in
    // between.
    std::string today = support::today_yymmdd();

    pcbsys.display_flag = drop_flag(true);
    pcbsys.printer_flag = drop_flag(false);
    pcbsys.page_bell_flag = drop_flag(false);
    pcbsys.caller_alarm_flag = drop_flag(false);
    pcbsys.com_port = static_cast<std::uint8_t>(port_character(f.line(6)));
    com_port = com_port_of(f.line(6));  // a caller the file describes is reached on its port
    set_field(pcbsys.connect_speed, f.text(5, 5));
    baud_text = f.text(5, 255);
    set_node(static_cast<std::uint8_t>(f.number(24)));
    set_field(pcbsys.port_speed, f.text(5, 5));
    set_field(pcbsys.full_name, f.text(2, 25));
    caller_name = f.text(2, 255);
    set_field(user.city, f.text(32, 24));
    set_field(user.home_phone, f.text(31, 13));
    set_field(user.data_phone, f.text(31, 13));
    set_field(pcbsys.password, f.text(3, 12));
    user.password = pcbsys.password;
    user.security = static_cast<std::uint8_t>(f.number(11));
    security_level = user.security;
    set_field(user.last_date_on, today);
    pcbsys.minutes_left = f.number(7);
    pcbsys.time_allowed = f.number(14);
    // Only exactly "1" gives 'Y'; an empty line gives 'N'.
    pcbsys.graphics_mode = f.text(10, 255) == "1" ? 'Y' : 'N';
    user.expert_mode = 'N';
    set_conference(0);
    set_field(user.expiry_date, today);
    user.times_on = 0;
    pcbsys.user_number = static_cast<std::uint16_t>(f.number(1));
    user.uploads = static_cast<std::uint16_t>(f.number(12));
    user.downloads = static_cast<std::uint16_t>(f.number(13));
    pcbsys.download_kbytes = f.number(27);
    set_field(pcbsys.first_name, f.text(4, 15));
    first_name = f.text(4, 255);
    blank_field(pcbsys.event_time);
    pcbsys.error_corrected_flag = drop_flag(f.text(21, 255) == "-1");
    pcbsys.credit_minutes = f.number(16);
    blank_field(pcbsys.logon_time);
    blank_field(user.comment);
    start_visit_clock(pcbsys.minutes_left);
}

void write_callinfo() {
    const drop_file_text& f = callinfo_file;
    write_named_drop_file(
        f, sfdoors_line_count, sfdoors_number_lines, [&](std::vector<std::string>& lines) {
            // Takes the layout's line numbers, which count from 1: line(11) is lines[10].
            auto line = [&](std::size_t n) -> std::string& { return lines[n - 1]; };
            line(11) = support::word_text(user.security);
            // The minutes of now, less the credit that line 16 carries apart.
            line(7) = support::int_text(static_cast<std::int16_t>(minutes_left() - f.number(16)));
            line(12) = support::word_text(user.uploads);
            line(13) = support::word_text(user.downloads);
            line(27) = support::int_text(pcbsys.download_kbytes);
            line(16) = support::int_text(pcbsys.credit_minutes);
        });
}

}  // namespace menu
