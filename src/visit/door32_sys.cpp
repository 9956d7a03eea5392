#include "visit/door32_sys.h"

#include <optional>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "platform/line/serial_line.h"
#include "platform/os/checked_number.h"
#include "platform/os/descriptors.h"
#include "platform/os/process.h"
#include "sysop/sysop_terminals.h"
#include "visit/drop_file_steps.h"
#include "visit/toolkit_start.h"

namespace visit {

using namespace caller;

namespace {

constexpr drop_file_kind_rules rules{"DOOR32.SYS", 11};
constexpr std::size_t level_line = 8;
// No visit is given a day's minutes: more on line 9 are seconds, as one host writes them.
constexpr std::int64_t most_minutes = 1440;

}  // namespace

door32_line door32_line_of(std::string_view type, std::string_view handle) {
    handle = without_blanks(handle);
    const std::optional<int> fd = platform::parse_number<int>(handle);
    if (handle.empty() || (fd && *fd <= 0)) return {"stdio", {}};
    const std::string refusal = fd ? platform::handed_line_refusal(*fd) : "it is no number";
    if (!refusal.empty()) return {"stdio", refusal};
    std::string name = "fd:" + std::to_string(*fd);
    return {without_blanks(type) == "2" ? "telnet:" + name : name, {}};
}

void read_door32_sys() {
    door32_sys_file = drop_file_text{};
    if (end_requested) return;
    drop_file_text& f = door32_sys_file;
    if (!read_named_drop_file(rules, f) || !lines_fit(f, rules, level_line)) return;

    // The caller is on a line whatever the type says (hosts write 0 for callers on
    // standard input and output): the one COMLINK names, or else the one of lines 1 and 2.
    const door32_line line = door32_line_of(f.line(1), f.line(2));
    platform::line_default_name = line.name;
    com_port = 1;
    std::string_view speed = f.text(3, 255);
    baud_text = speed;
    set_field(pcbsys.connect_speed, speed.substr(0, 5));
    set_field(pcbsys.port_speed, speed.substr(0, 5));
    pcbsys.user_number = f.number<std::uint16_t>(5);
    set_caller_name(f.text(6, 25));
    set_field(pcbsys.first_name, first_name.view());
    user.security = f.number<std::uint8_t>(level_line);
    security_level = user.security;
    pcbsys.graphics_mode = f.number<std::int16_t>(10) > 0 ? 'Y' : 'N';
    graphics_on = pcbsys.graphics_mode == 'Y';
    set_node(f.number<std::uint8_t>(11));

    pcbsys.display_flag = drop_flag(true);
    pcbsys.printer_flag = drop_flag(false);
    pcbsys.page_bell_flag = drop_flag(false);
    pcbsys.caller_alarm_flag = drop_flag(false);
    pcbsys.error_corrected_flag = drop_flag(false);
    std::int64_t left = leading_integer(f.line(9));
    if (left > most_minutes) left /= 60;
    pcbsys.minutes_left = saturated<std::int16_t>(left);
    pcbsys.time_allowed = pcbsys.minutes_left;
    pcbsys.credit_minutes = 0;
    start_visit_clock(pcbsys.minutes_left);

    // Said only where the handle would have been the line: not under COMLINK, nor LOCAL.
    if (!line.refusal.empty() && platform::get_env("COMLINK").empty() && !last_argument_is_local())
        sysop::log_terminal_note(
            "DOOR32.SYS handle " + std::string(without_blanks(f.line(2)).substr(0, 20)) +
            " is no caller's line (" + line.refusal + "): standard input and output instead");
}

void write_door32_sys() {
    write_named_drop_file(door32_sys_file, [](drop_file_text& out) {
        if (without_blanks(out.line(1)) == "2") out.set(1, number_in_form(out.line(1), 1));
        out.update_number(2, 0);
        out.update_number(9, minutes_left_for_host());
    });
}

}  // namespace visit
