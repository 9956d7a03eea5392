/*
 * Carries a 52-line drop file into the caller state and back, changing the form of dates and flags
 * on the way. The lines as read stay in door_sys_file; the write begins with them and replaces
 * only what the visit may have changed, so the read must come first. Dates are held as six digits,
 * year first, and the original line is consulted again on writing to restore the host's form.
 */
#include "menu/door_sys.h"

#include <array>
#include <cctype>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "menu/drop_file_steps.h"
#include "support/dates.h"
#include "support/numbers.h"
#include "support/strings.h"

namespace menu {

using namespace caller;

namespace {

constexpr std::size_t line_count = 52;
// The lines that hold numbers; all others are text.
constexpr std::array<int, 14> number_lines = {4, 15, 16, 18, 19, 24, 26, 28, 29, 30, 31, 42, 48, 49};

// An empty text is no number here, and neither a sign nor a blank passes.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The first n characters of line l, as a text line of that width holds them.
std::string_view text(std::size_t l, std::size_t n) {
    return door_sys_file.text(l, n);
}

// "-1" when the line is exactly "Y", else "00".
flag_field yes_flag(std::string_view line) {
    // The comparison is exact: a small "y" counts as no.
    return drop_flag(line == "Y");
}

}  // namespace

// Takes month, day and year by position, whatever separates them. "12/31/99" and "12/31/1999" both
// give "991231": four digits from position 7 move the year to position 9. Positions beyond the end
// give blanks, so an empty line becomes six blanks.
std::string date_to_yymmdd(std::string_view s) {
    auto at = [&](std::size_t pos1) { return pos1 - 1 < s.size() ? s[pos1 - 1] : ' '; };
    bool four_digit_year = s.size() >= 10 && all_digits(s.substr(6, 4));
    std::size_t year = four_digit_year ? 9 : 7;
    return {at(year), at(year + 1), at(1), at(2), at(4), at(5)};
}

// The way back from date_to_yymmdd. A value that is not six digits leaves the line as the host
// wrote it. With "991231" and a line read as "01/01/1998", the date 12/31/99 gets "19" put in at
// offset 6 and becomes 12/31/1999; a line with a short year keeps the short form.
std::string date_line(std::string_view yymmdd, std::string_view as_read) {
    if (!all_digits(yymmdd.substr(0, 6)) || yymmdd.size() < 6) return std::string(as_read);
    std::string date = support::yymmdd_to_date(yymmdd, '/');
    if (as_read.size() >= 10 && all_digits(as_read.substr(6, 4)))
        date.insert(6, as_read.substr(6, 2));  // the century the host wrote
    return date;
}

// The conference bits are reset before the early returns, so bit 0 alone is set even when the
// visit is ending or the file cannot be read. The other fields change only after a successful
// read.
void read_door_sys() {
    door_sys_file = drop_file_text{};
    std::fill(user.conf_registered.begin(), user.conf_registered.end(), 0);
    std::fill(user.conf_scan.begin(), user.conf_scan.end(), 0);
    support::set_bit(user.conf_registered.data(), 0, true);
    support::set_bit(user.conf_scan.data(), 0, true);
    if (end_requested) return;

    if (!read_named_drop_file(line_count, door_sys_file)) return;
    const drop_file_text& f = door_sys_file;

    com_port = com_port_of(text(1, 4));
    set_field(pcbsys.connect_speed, text(2, 5));
    // One character more than connect_speed takes: 115200 stays whole here, while the field gets
    // 11520.
    baud_text = text(2, 6);
    set_node(f.number(4));
    set_field(pcbsys.port_speed, text(5, 5));
    pcbsys.display_flag = yes_flag(text(6, 1));
    pcbsys.printer_flag = yes_flag(text(7, 1));
    pcbsys.page_bell_flag = yes_flag(text(8, 1));
    pcbsys.caller_alarm_flag = yes_flag(text(9, 1));
    std::string_view full_name = text(10, 25);
    set_field(pcbsys.full_name, full_name);
    caller_name = full_name;
    // The first name ends at the first blank; a name without one leaves first_name empty.
    std::size_t blank = full_name.find(' ');
    first_name = blank == std::string_view::npos ? std::string_view() : full_name.substr(0, blank);
    set_field(user.city, text(11, 24));
    set_field(user.home_phone, text(12, 13));
    set_field(user.data_phone, text(13, 13));
    set_field(pcbsys.password, text(14, 12));
    user.password = pcbsys.password;
    user.security = static_cast<std::uint8_t>(f.number(15));
    security_level = user.security;
    user.times_on = static_cast<std::uint16_t>(f.number(16));
    set_field(user.last_date_on, date_to_yymmdd(text(17, 10)));
    // A code other than these three keeps the mode already set. Only 'Y' turns graphics_on on, so
    // "7E" turns it off.
    std::string_view graphics = text(20, 2);
    if (graphics == "GR") pcbsys.graphics_mode = 'Y';
    if (graphics == "NG") pcbsys.graphics_mode = 'N';
    if (graphics == "7E") pcbsys.graphics_mode = '7';
    graphics_on = pcbsys.graphics_mode == 'Y';
    // An empty line has no first character to take, so it gives a blank.
    user.expert_mode = text(22, 1).empty() ? ' ' : text(22, 1)[0];
    set_conference(f.number(24));
    set_field(user.expiry_date, date_to_yymmdd(text(25, 10)));
    pcbsys.user_number = static_cast<std::uint16_t>(f.number(26));
    user.uploads = static_cast<std::uint16_t>(f.number(28));
    user.downloads = static_cast<std::uint16_t>(f.number(29));
    pcbsys.download_kbytes = f.number(30);
    set_field(pcbsys.event_time, text(37, 5));
    pcbsys.error_corrected_flag = yes_flag(f.line(38));
    pcbsys.credit_minutes = f.number(42);
    std::string_view logon = text(44, 5);
    set_field(pcbsys.logon_time, logon);
    // Minutes since midnight: "14:35" gives 60 * 14 + 35 = 875. The start of the minutes is held
    // to the text's length, because substr throws when it begins past the end.
    pcbsys.logon_minute = static_cast<std::int16_t>(60 * support::digits_value(logon.substr(0, 2)) +
                                                    support::digits_value(logon.substr(std::min<std::size_t>(3, logon.size()), 2)));
    set_field(user.comment, text(50, 30));

    pcbsys.conference_add_time = 0;
    pcbsys.time_used_today = 0;
    pcbsys.time_allowed = saturated_minutes(minutes_used() + f.number(19) - f.number(42));
}

void write_door_sys() {
    const drop_file_text& f = door_sys_file;
    write_named_drop_file(f, line_count, number_lines, [&](std::vector<std::string>& lines) {
        auto set = [&](std::size_t n, std::string value) { lines[n - 1] = std::move(value); };
        set(15, std::to_string(user.security));
        set(17, date_line(field_text(user.last_date_on), f.line(17)));
        set(19, std::to_string(saturated_minutes(minutes_left() - f.number(42))));
        set(25, date_line(field_text(user.expiry_date), f.line(25)));
        set(28, std::to_string(static_cast<std::uint16_t>(user.uploads)));
        set(29, std::to_string(static_cast<std::uint16_t>(user.downloads)));
        set(30, std::to_string(static_cast<std::int16_t>(pcbsys.download_kbytes)));
        set(42, std::to_string(static_cast<std::int16_t>(pcbsys.credit_minutes)));
        overlay(lines[49], user.comment);
    });
}

}  // namespace menu
