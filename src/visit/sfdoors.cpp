#include "visit/sfdoors.h"

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "support/strings.h"
#include "visit/drop_file_steps.h"

namespace visit {

using namespace caller;

namespace {

constexpr drop_file_kind_rules rules{"SFDOORS.DAT", 19};
constexpr std::size_t level_line = 11;
constexpr std::size_t speed_line = 5, port_line = 6;

// The host that leaves out the speed line puts every later line one earlier: its line 5
// names the COM port, where the others give the speed, and the minutes left follow.
bool speed_line_left_out(const drop_file_text& f) {
    const std::string_view port = without_blanks(f.line(speed_line));
    return port.size() > 3 && support::upcase_str(port.substr(0, 3)) == "COM" && port[3] >= '0' &&
           port[3] <= '9' && f.holds_number(port_line);
}

// Line 10: a yes/no line, or (as some write it) any line with a 1 in it for colour.
bool graphics_of(std::string_view line) {
    // The yes/no reading decides first, so "N" and "0" are off; "10" is no flag word but holds a 1
    // and is on, while "3" is off.
    return flag_value(line).value_or(line.find('1') != std::string_view::npos);
}

}  // namespace

void read_sfdoors() {
    sfdoors_file = drop_file_text{};
    if (end_requested) return;
    drop_file_text& f = sfdoors_file;
    if (!read_named_drop_file(rules, f)) return;
    if (speed_line_left_out(f)) f.left_out = speed_line;
    if (!lines_fit(f, rules, level_line)) return;

    pcbsys.user_number = f.number<std::uint16_t>(1);
    set_field(pcbsys.full_name, f.text(2, 25));
    caller_name = f.text(2, 255);
    set_field(pcbsys.password, f.text(3, 12));
    set_field(pcbsys.first_name, f.text(4, 15));
    first_name = f.text(4, 255);
    set_field(pcbsys.connect_speed, f.text(speed_line, 5));
    pcbsys.com_port = static_cast<std::uint8_t>(port_character(f.line(port_line)));
    com_port =
        com_port_of(f.line(port_line));  // a caller the file describes is reached on its port
    pcbsys.minutes_left = f.number<std::int16_t>(7);
    pcbsys.graphics_mode = graphics_of(f.line(10)) ? 'Y' : 'N';
    graphics_on = pcbsys.graphics_mode == 'Y';
    user.security = f.number<std::uint8_t>(level_line);
    security_level = user.security;
    user.uploads = f.number<std::uint16_t>(12);
    user.downloads = f.number<std::uint16_t>(13);
    pcbsys.time_allowed = f.number<std::int16_t>(14);
    pcbsys.credit_minutes = f.number<std::int16_t>(16);
    pcbsys.error_corrected_flag = drop_flag(f.flag(21));
    pcbsys.node_number = f.number<std::uint8_t>(24);
    pcbsys.download_kbytes = f.number<std::int16_t>(27);
    set_field(user.home_phone, f.text(31, 13));
    set_field(user.city, f.text(32, 24));
    start_visit_clock(pcbsys.minutes_left);
}

void write_sfdoors() {
    const drop_file_text& f = sfdoors_file;
    write_named_drop_file(f, [&](drop_file_text& out) {
        out.update_number(1, static_cast<std::uint16_t>(pcbsys.user_number));
        out.update_field(2, pcbsys.full_name);
        out.update_field(3, pcbsys.password);
        out.update_field(4, pcbsys.first_name);
        out.update_field(speed_line, pcbsys.connect_speed);
        std::string port(f.line(port_line));
        std::size_t digit = port.find_first_of("0123456789");
        if (digit != std::string::npos &&
            pcbsys.com_port != static_cast<std::uint8_t>(port[digit])) {
            port[digit] = static_cast<char>(pcbsys.com_port);
            out.set(port_line, port);
        }
        // The minutes of now: a value kept from the last prompt would give back the time
        // spent since.
        out.update_number(7, minutes_left_for_host());
        bool graphics = pcbsys.graphics_mode == 'Y';
        if (graphics != graphics_of(f.line(10))) out.set(10, flag_in_form(f.line(10), graphics));
        out.update_number(level_line, user.security);
        out.update_number(12, static_cast<std::uint16_t>(user.uploads));
        out.update_number(13, static_cast<std::uint16_t>(user.downloads));
        out.update_number(14, static_cast<std::int16_t>(pcbsys.time_allowed));
        out.update_number(16, static_cast<std::int16_t>(pcbsys.credit_minutes));
        bool corrected = flag_on(pcbsys.error_corrected_flag);
        if (corrected != f.flag(21)) out.set(21, flag_in_form(f.line(21), corrected));
        out.update_number(24, pcbsys.node_number);
        out.update_number(27, static_cast<std::int16_t>(pcbsys.download_kbytes));
        out.update_field(31, user.home_phone);
        out.update_field(32, user.city);
    });
}

}  // namespace visit
