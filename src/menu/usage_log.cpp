#include "menu/usage_log.h"

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "display/display_file.h"
#include "display/file_requests.h"
#include "menu/door_menu.h"
#include "support/dates.h"
#include "support/message_args.h"
#include "support/paths.h"
#include "term/output.h"
#include "term/prompts.h"
#include "visit/visit_end.h"

namespace menu {

using namespace caller;

static_assert(caller_log_rule.size() == 62);

void log_off() {
    // A goodbye typed as G Q (or G;Q) asks for the quick log-off.
    bool quick = command_line_rest.first() == 'Q';
    std::string today = support::today_yymmdd();
    if (field_text(user.last_date_on) != today) {
        set_field(user.last_date_on, today);
        user.minutes_today = 0;
    }
    user.last_time_on = pcbsys.logon_time;
    int start = pcbsys.logon_minute;
    int now = support::minutes_now();
    int used = now - start + 1;
    if (now < start) {  // midnight has passed
        used += 1440;
        start = 0;
    }
    user.minutes_today += (now - start + 1) - pcbsys.credit_minutes;
    term::line_count = -10000;  // non-stop for the rest of the run, but no "NS"
    if (!quick) {
        // The visit is ending, which stops every display at its first line; the log-off
        // screen is the one shown regardless, and without checking the carrier and the time
        // again, which would log the end a second time.
        term::display_after_end = true;
        display::display_file(support::saved_or_empty(closing_file),
                              display::display_mode::listing);
        term::display_after_end = false;
    }
    usage_log(static_cast<std::int16_t>(used));
    if (check_event(false)) {
        term::show_and_log("Scheduled Event ran at @SYSTIME@", false);
        term::log_line(caller_log_rule);
        display::move_file(support::path_join(system_dir, "EVENT.SYS"),
                           support::path_join(system_dir, "EVENT.BAT"));
        visit::event_ran = true;
    }
    if (mark_sysop_exit && pcbsys.sysop_flag == ' ') pcbsys.sysop_flag = 'X';
    protocol_index = -77;  // no "Carrier Lost" from here on
}

void usage_log(std::int16_t minutes) {
    term::new_line();
    support::msg_arg5 = static_cast<std::uint16_t>(minutes);
    term::show_and_log("Minutes Used: $5W$", true);
    term::new_line();
    std::string line = "@SYSDATE@ (@SYSTIME@) ";
    if (network) line += "($NODE$)";
    line += " $NAME$ Off Thru Portico";
    term::log_line(line);
    term::log_line(caller_log_rule);
    term::output_default_color();
}

}  // namespace menu
