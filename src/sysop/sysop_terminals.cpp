#include "sysop/sysop_terminals.h"

#include <string>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "platform/console.h"
#include "support/dates.h"
#include "support/fatal.h"
#include "support/strings.h"
#include "support/text_file.h"
#include "term/output.h"

namespace sysop {

void init_sysop_terminals() {
    platform::console_dropped_hook = [] { log_terminal_note(console_dropped_text); };
}

void log_terminal_note(std::string_view text) {
    if (!support::saved_or_empty(caller::caller_log).empty()) {
        term::show_and_log(text, false);
        return;
    }
    support::text_file log;
    support::assign_text(log, support::error_log_name);
    if (support::append_text(log) != 0) return;
    support::write_line(log, support::sys_date() + " " + support::sys_time() + " (" +
                                 std::string(support::saved_or_empty(caller::node_name)) + ") " +
                                 std::string(text));
    support::close_text(log);
}

}  // namespace sysop
