#include "visit/door_sys.h"

#include <algorithm>
#include <array>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "support/dates.h"
#include "support/numbers.h"
#include "support/strings.h"
#include "visit/drop_file_steps.h"

namespace visit {

using namespace caller;

namespace {

constexpr drop_file_kind_rules rules{"DOOR.SYS", 31};
constexpr std::size_t level_line = 15;
constexpr std::size_t dte_line = 5;

// An empty text is not a number here; the date functions rely on that to turn down blank dates.
bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first n characters of line l, as a text line of that width holds them.
std::string_view text(std::size_t l, std::size_t n) { return door_sys_file.text(l, n); }

// The host that leaves out line 5 puts every later line one earlier: the caller's name
// stands on line 9, where the caller alarm's flag belongs, after the page bell's flag.
bool dte_line_left_out(const drop_file_text& f) {
    return flag_value(f.line(8)) && !without_blanks(f.line(9)).empty() && !flag_value(f.line(9));
}

// The minute after midnight of a time HH:MM.
std::int16_t minute_of(std::string_view hh_mm) {
    return static_cast<std::int16_t>(
        60 * support::digits_value(hh_mm.substr(0, 2)) +
        support::digits_value(hh_mm.substr(std::min<std::size_t>(3, hh_mm.size()), 2)));
}

// One host writes the logon time on a 12-hour clock (10:43 for a call begun at 22:43): a
// time more than twelve hours past that lies within the last hour once twelve hours are
// added is taken as that.
std::int16_t logon_minute_of(std::string_view hh_mm) {
    constexpr int half_day = 720, hour = 60;
    const int logon = minute_of(hh_mm);
    int now = support::minutes_now();
    if (now < logon) now += 1440;
    const int past = now - logon - half_day;
    return static_cast<std::int16_t>(past >= 0 && past <= hour ? (logon + half_day) % 1440 : logon);
}

template <std::size_t N>
void update_date(drop_file_text& out, std::size_t n, const field<N>& yymmdd) {
    std::string held(yymmdd.data(), N);
    // The comparison is made in YYMMDD, so a date the visit did not change leaves the host's line
    // untouched, whatever its separators or century.
    if (held != date_to_yymmdd(out.text(n, 10))) out.set(n, date_line(held, out.line(n)));
}

}  // namespace

// Picks characters by position without checking them: "03/15/2024" takes the year from positions 9
// and 10 and gives "240315", and "03/15/24" takes it from 7 and 8 with the same result. Positions
// count from 1.
std::string date_to_yymmdd(std::string_view s) {
    auto at = [&](std::size_t pos1) { return pos1 - 1 < s.size() ? s[pos1 - 1] : ' '; };
    bool four_digit_year = s.size() >= 10 && all_digits(s.substr(6, 4));
    std::size_t year = four_digit_year ? 9 : 7;
    return {at(year), at(year + 1), at(1), at(2), at(4), at(5)};
}

// For "240401" and a line read as "03-15-2024", the separator is '-', the short date is
// "04-01-24", and inserting the "20" at index 6 gives "04-01-2024".
std::string date_line(std::string_view yymmdd, std::string_view as_read) {
    if (yymmdd.size() < 6 || !all_digits(yymmdd.substr(0, 6))) return std::string(as_read);
    char separator =
        as_read.size() >= 3 && (as_read[2] < '0' || as_read[2] > '9') ? as_read[2] : '/';
    std::string date = support::yymmdd_to_date(yymmdd, separator);
    if (as_read.size() >= 10 && all_digits(as_read.substr(6, 4)))
        date.insert(6, as_read.substr(6, 2));  // the century the host wrote
    return date;
}

void read_door_sys() {
    door_sys_file = drop_file_text{};
    std::fill(user.conf_registered.begin(), user.conf_registered.end(), 0);
    std::fill(user.conf_scan.begin(), user.conf_scan.end(), 0);
    support::set_bit(user.conf_registered.data(), 0, true);
    support::set_bit(user.conf_scan.data(), 0, true);
    if (end_requested) return;

    drop_file_text& f = door_sys_file;
    if (!read_named_drop_file(rules, f)) return;
    if (dte_line_left_out(f)) f.left_out = dte_line;
    if (!lines_fit(f, rules, level_line)) return;

    com_port = com_port_of(f.line(1));
    set_field(pcbsys.connect_speed, text(2, 5));
    baud_text = text(2, 6);
    set_node(f.number<std::uint8_t>(4));
    set_field(pcbsys.port_speed, text(5, 5));
    pcbsys.display_flag = drop_flag(f.flag(6));
    pcbsys.printer_flag = drop_flag(f.flag(7));
    pcbsys.page_bell_flag = drop_flag(f.flag(8));
    pcbsys.caller_alarm_flag = drop_flag(f.flag(9));
    set_caller_name(text(10, 25));
    set_field(user.city, text(11, 24));
    set_field(user.home_phone, text(12, 13));
    set_field(user.data_phone, text(13, 13));
    set_field(pcbsys.password, text(14, 12));
    user.password = pcbsys.password;
    user.security = f.number<std::uint8_t>(level_line);
    security_level = user.security;
    user.times_on = f.number<std::uint16_t>(16);
    set_field(user.last_date_on, date_to_yymmdd(text(17, 10)));
    std::string_view graphics = without_blanks(f.line(20));
    if (graphics == "GR") pcbsys.graphics_mode = 'Y';
    if (graphics == "NG") pcbsys.graphics_mode = 'N';
    if (graphics == "7E") pcbsys.graphics_mode = '7';
    graphics_on = pcbsys.graphics_mode == 'Y';
    std::string_view expert = without_blanks(f.line(22));
    user.expert_mode = expert.empty() ? ' ' : expert[0];
    set_conference(f.number<std::int16_t>(24));
    set_field(user.expiry_date, date_to_yymmdd(text(25, 10)));
    pcbsys.user_number = f.number<std::uint16_t>(26);
    user.uploads = f.number<std::uint16_t>(28);
    user.downloads = f.number<std::uint16_t>(29);
    pcbsys.download_kbytes = f.number<std::int16_t>(30);
    set_field(pcbsys.event_time, text(37, 5));
    pcbsys.error_corrected_flag = drop_flag(f.flag(38));
    pcbsys.credit_minutes = f.number<std::int16_t>(42);
    std::string_view logon = text(44, 5);
    pcbsys.logon_minute = logon_minute_of(logon);
    // The status rows show the time taken.
    const int m = pcbsys.logon_minute;
    set_field(pcbsys.logon_time, m == minute_of(logon) ? std::string(logon)
                                                       : support::two_digits(m / 60) + ":" +
                                                             support::two_digits(m % 60));
    set_field(user.comment, text(50, 30));

    // The minutes of line 19 hold the credit of line 42: minutes_left gives line 19 back.
    pcbsys.conference_add_time = 0;
    pcbsys.time_used_today = 0;
    pcbsys.time_allowed = saturated<std::int16_t>(
        std::int64_t{minutes_used()} + f.number<std::int16_t>(19) - f.number<std::int16_t>(42));
}

void write_door_sys() {
    write_named_drop_file(door_sys_file, [](drop_file_text& out) {
        out.update_number(level_line, user.security);
        update_date(out, 17, user.last_date_on);
        out.update_number(19, minutes_left_for_host());  // the minutes of now
        update_date(out, 25, user.expiry_date);
        out.update_number(28, static_cast<std::uint16_t>(user.uploads));
        out.update_number(29, static_cast<std::uint16_t>(user.downloads));
        out.update_number(30, static_cast<std::int16_t>(pcbsys.download_kbytes));
        out.update_number(42, static_cast<std::int16_t>(pcbsys.credit_minutes));
        out.update_field(50, user.comment);
    });
}

}  // namespace visit
