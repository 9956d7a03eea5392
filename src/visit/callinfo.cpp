#include "visit/callinfo.h"

#include <string>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "support/dates.h"
#include "support/strings.h"
#include "visit/drop_file_steps.h"

namespace visit {

using namespace caller;

namespace {

constexpr drop_file_kind_rules rules{"CALLINFO.BBS", 31};

// The lines of the hosts' layout that the program reads.
namespace hosts_line {
// Line numbers count from 1, as line, text and number take them. They are those of the full
// layout, also for a file without the birth date.
constexpr std::size_t name = 1, city = 3, security = 4, minutes_left = 5, graphics = 6,
                      password = 7, record = 8, phone = 17, expert = 19, times_on = 22,
                      page_length = 23, uploads = 25, downloads = 26, where = 28, port = 29,
                      birth_date = 30, speed = 31, node = 35;
}  // namespace hosts_line

// The line is put in capitals but the word is not, so callers must give the word in capitals:
// "Color" on the line matches "COLOR".
bool word_is(std::string_view line, std::string_view word) {
    return support::upcase_str(without_blanks(line)) == word;
}

// What the two layouts are given alike: the flags and dates of the visit.
void fixed_values() {
    std::string today = support::today_yymmdd();
    pcbsys.display_flag = drop_flag(true);
    pcbsys.printer_flag = drop_flag(false);
    pcbsys.page_bell_flag = drop_flag(false);
    pcbsys.caller_alarm_flag = drop_flag(false);
    // Neither reader takes a date from the file, so the last visit and the expiry both become
    // today, in YYMMDD form.
    set_field(user.last_date_on, today);
    set_field(user.expiry_date, today);
    set_conference(0);
    blank_field(pcbsys.event_time);
    blank_field(pcbsys.logon_time);
    blank_field(user.comment);
}

void read_part_layout(const drop_file_text& f) {
    fixed_values();
    pcbsys.com_port = static_cast<std::uint8_t>(port_character(f.line(6)));
    com_port = com_port_of(f.line(6));  // a caller the file describes is reached on its port
    set_field(pcbsys.connect_speed, f.text(5, 5));
    baud_text = f.text(5, 255);
    set_node(f.number<std::uint8_t>(24));
    set_field(pcbsys.port_speed, f.text(5, 5));
    set_field(pcbsys.full_name, f.text(2, 25));
    caller_name = f.text(2, 255);
    set_field(user.city, f.text(32, 24));
    set_field(user.home_phone, f.text(31, 13));
    set_field(user.data_phone, f.text(31, 13));
    set_field(pcbsys.password, f.text(3, 12));
    // Copied from the field just filled, so the user record gets the password with the same cut to
    // 12 characters.
    user.password = pcbsys.password;
    user.security = f.number<std::uint8_t>(11);
    security_level = user.security;
    pcbsys.minutes_left = f.number<std::int16_t>(7);
    pcbsys.time_allowed = f.number<std::int16_t>(14);
    pcbsys.graphics_mode = f.flag(10) ? 'Y' : 'N';
    graphics_on = pcbsys.graphics_mode == 'Y';
    user.expert_mode = 'N';
    user.times_on = 0;
    pcbsys.user_number = f.number<std::uint16_t>(1);
    user.uploads = f.number<std::uint16_t>(12);
    user.downloads = f.number<std::uint16_t>(13);
    pcbsys.download_kbytes = f.number<std::int16_t>(27);
    set_field(pcbsys.first_name, f.text(4, 15));
    first_name = f.text(4, 255);
    pcbsys.error_corrected_flag = drop_flag(f.flag(21));
    pcbsys.credit_minutes = f.number<std::int16_t>(16);
    start_visit_clock(pcbsys.minutes_left);
}

void read_hosts_layout(const drop_file_text& f) {
    using namespace hosts_line;
    fixed_values();
    set_caller_name(f.text(name, 255));
    // No line is read for the first name here; it comes from first_name, after set_caller_name has
    // been given the whole name.
    set_field(pcbsys.first_name, first_name.view());
    set_field(user.city, f.text(city, 24));
    user.security = f.number<std::uint8_t>(security);
    security_level = user.security;
    pcbsys.graphics_mode = word_is(f.line(graphics), "COLOR") ? 'Y' : 'N';
    graphics_on = pcbsys.graphics_mode == 'Y';
    set_field(pcbsys.password, f.text(password, 12));
    user.password = pcbsys.password;
    pcbsys.user_number = f.number<std::uint16_t>(record);
    set_field(user.home_phone, f.text(phone, 13));
    set_field(user.data_phone, f.text(phone, 13));
    user.expert_mode = word_is(f.line(expert), "EXPERT") ? 'Y' : 'N';
    user.times_on = f.number<std::uint16_t>(times_on);
    user.page_length = f.number<std::uint8_t>(page_length);
    page_length_given = true;
    user.uploads = f.number<std::uint16_t>(uploads);
    user.downloads = f.number<std::uint16_t>(downloads);
    pcbsys.com_port = static_cast<std::uint8_t>(port_character(f.line(port)));
    // A caller marked LOCAL gets port -1 whatever the port line says, while pcbsys.com_port above
    // still takes its character from that line.
    com_port = word_is(f.line(where), "LOCAL") ? -1 : com_port_of(f.line(port));
    std::string_view bps = f.text(speed, 255);
    baud_text = bps;
    // An empty speed line is no trouble: substr from position 0 of an empty view gives an empty
    // view.
    set_field(pcbsys.connect_speed, bps.substr(0, 5));
    set_field(pcbsys.port_speed, bps.substr(0, 5));
    set_node(f.number<std::uint8_t>(node));
    pcbsys.error_corrected_flag = drop_flag(false);
    // The file gives only the minutes left: they are the visit's allowance, from now.
    pcbsys.minutes_left = f.number<std::int16_t>(minutes_left);
    pcbsys.time_allowed = pcbsys.minutes_left;
    pcbsys.credit_minutes = 0;
    start_visit_clock(pcbsys.minutes_left);
}

}  // namespace

void read_callinfo() {
    // Text and flag are reset before the first return, so a start that reads nothing leaves no
    // text of an earlier read behind.
    callinfo_file = drop_file_text{};
    callinfo_hosts_layout = false;
    if (end_requested) return;
    drop_file_text& f = callinfo_file;
    if (!read_named_drop_file(rules, f)) return;
    callinfo_hosts_layout = !f.holds_number(1);
    // The host that leaves out the birth date has the TRUE or FALSE of line 32 on line 31,
    // where the others have the speed.
    if (callinfo_hosts_layout && f.has(hosts_line::speed) && !f.holds_number(hosts_line::speed) &&
        flag_value(f.line(hosts_line::speed)))
        f.left_out = hosts_line::birth_date;
    if (!lines_fit(f, rules, callinfo_hosts_layout ? hosts_line::security : 11)) return;
    if (callinfo_hosts_layout)
        read_hosts_layout(f);
    else
        read_part_layout(f);
}

void write_callinfo() {
    write_named_drop_file(callinfo_file, [](drop_file_text& out) {
        // The minutes of now; the credit minutes are part of them, as when they were read.
        out.update_number(callinfo_hosts_layout ? hosts_line::minutes_left : 7,
                          minutes_left_for_host());
        if (callinfo_hosts_layout) return;
        out.update_number(11, user.security);
        // The casts repeat the types the lines were read with, so a count of 40000 goes back as
        // 40000 even from a signed 16-bit field.
        out.update_number(12, static_cast<std::uint16_t>(user.uploads));
        out.update_number(13, static_cast<std::uint16_t>(user.downloads));
        out.update_number(27, static_cast<std::int16_t>(pcbsys.download_kbytes));
        out.update_number(16, static_cast<std::int16_t>(pcbsys.credit_minutes));
    });
}

}  // namespace visit
