#include "menu/userinfo.h"

#include <array>
#include <string>
#include <vector>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "menu/drop_file_steps.h"
#include "support/numbers.h"

namespace menu {

using namespace caller;

namespace {

constexpr std::size_t line_count = 18;
// The lines that hold numbers; all others are text.
constexpr std::array<int, 4> number_lines = {8, 10, 17, 18};

bool contains(std::string_view line, std::string_view what) {
    return line.find(what) != std::string_view::npos;
}

}  // namespace

void read_userinfo() {
    userinfo_file = drop_file_text{};
    if (end_requested) return;
    if (!read_named_drop_file(line_count, userinfo_file)) return;
    const drop_file_text& f = userinfo_file;

    pcbsys.display_flag = drop_flag(true);
    pcbsys.printer_flag = drop_flag(false);
    pcbsys.page_bell_flag = drop_flag(false);
    pcbsys.caller_alarm_flag = drop_flag(false);
    set_field(pcbsys.connect_speed, f.text(2, 5));
    baud_text = f.text(2, 255);
    set_field(pcbsys.port_speed, f.text(2, 5));
    set_field(pcbsys.full_name, f.text(1, 25));
    caller_name = f.text(1, 255);
    pcbsys.minutes_left = f.number(8);
    std::string_view graphics = f.text(4, 255);
    pcbsys.graphics_mode = contains(graphics, "1") || contains(graphics, "Y") ? 'Y' : 'N';
    set_conference(f.number(10));
    user.downloads = static_cast<std::uint16_t>(f.number(17));
    pcbsys.download_kbytes = f.number(18);
    std::string_view corrected = f.text(5, 255);
    pcbsys.error_corrected_flag = drop_flag(contains(corrected, "-1") || contains(corrected, "Y"));

    // The file names no port: its caller is on the line the program is wired to.
    com_port = 1;
    // Nor an allowance or a credit: the visit is allowed the minutes it gives.
    pcbsys.time_allowed = pcbsys.minutes_left;
    pcbsys.credit_minutes = 0;
    start_visit_clock(pcbsys.minutes_left);
}

void write_userinfo() {
    write_named_drop_file(
        userinfo_file, line_count, number_lines, [](std::vector<std::string>& lines) {
            lines[7] = support::int_text(minutes_left());  // 8: the minutes of now
            lines[16] = support::word_text(user.downloads);
            lines[17] = support::int_text(pcbsys.download_kbytes);
        });
}

}  // namespace menu
