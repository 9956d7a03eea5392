#include "visit/userinfo.h"

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "visit/drop_file_steps.h"

namespace visit {

using namespace caller;

namespace {

constexpr drop_file_kind_rules rules{"USERINFO.DAT", 18};

bool contains(std::string_view line, std::string_view what) {
    return line.find(what) != std::string_view::npos;
}

}  // namespace

void read_userinfo() {
    // Emptied before the early return, so that a run already ending keeps no lines from an earlier
    // read.
    userinfo_file = drop_file_text{};
    if (end_requested) return;
    drop_file_text& f = userinfo_file;
    if (!read_named_drop_file(rules, f) || !lines_fit(f, rules, 0)) return;

    pcbsys.display_flag = drop_flag(true);
    pcbsys.printer_flag = drop_flag(false);
    pcbsys.page_bell_flag = drop_flag(false);
    pcbsys.caller_alarm_flag = drop_flag(false);
    set_field(pcbsys.connect_speed, f.text(2, 5));
    baud_text = f.text(2, 255);
    set_field(pcbsys.port_speed, f.text(2, 5));
    set_field(pcbsys.full_name, f.text(1, 25));
    caller_name = f.text(1, 255);
    pcbsys.minutes_left = f.number<std::int16_t>(8);
    std::string_view graphics = f.line(4);
    // When flag_value gives no answer, a 1 or Y anywhere in the line means colour, so "-1" counts
    // as well as "1".
    bool colour = flag_value(graphics).value_or(contains(graphics, "1") || contains(graphics, "Y"));
    pcbsys.graphics_mode = colour ? 'Y' : 'N';
    graphics_on = colour;
    set_conference(f.number<std::int16_t>(10));
    user.downloads = f.number<std::uint16_t>(17);
    pcbsys.download_kbytes = f.number<std::int16_t>(18);
    std::string_view corrected = f.line(5);
    // Stricter than the graphics line: without an answer from flag_value, a bare "1" is not enough
    // here, only "-1" or Y.
    pcbsys.error_corrected_flag = drop_flag(
        flag_value(corrected).value_or(contains(corrected, "-1") || contains(corrected, "Y")));

    // The file names no port: its caller is on the line the program is wired to.
    com_port = 1;
    // Nor an allowance or a credit: the visit is allowed the minutes it gives.
    pcbsys.time_allowed = pcbsys.minutes_left;
    pcbsys.credit_minutes = 0;
    start_visit_clock(pcbsys.minutes_left);
}

void write_userinfo() {
    write_named_drop_file(userinfo_file, [](drop_file_text& out) {
        out.update_number(8, minutes_left_for_host());  // the minutes of now
        out.update_number(17, static_cast<std::uint16_t>(user.downloads));
        out.update_number(18, static_cast<std::int16_t>(pcbsys.download_kbytes));
    });
}

}  // namespace visit
