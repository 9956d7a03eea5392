/*
 * Turns the way a door ended and its minutes into one line of text, sent to the caller log when
 * one is set and otherwise appended to a file of its own.
 */
#include "menu/door_log.h"

#include <string>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "support/dates.h"
#include "support/strings.h"
#include "support/text_file.h"
#include "term/output.h"

namespace menu {

void log_door_end(std::string_view door, const platform::door_outcome& how, int minutes) {
    // The code counts only together with exited: try_door passes not_found with code 0, and that
    // is still logged.
    if (how.how == platform::door_end::exited && how.code == 0) return;
    const std::string ended = platform::door_outcome_text(how);
    const std::string spent = std::to_string(minutes) + " min";
    if (!support::saved_or_empty(caller::caller_log).empty()) {
        term::show_and_log_as_is("DOOR (" + std::string(door) + ") " + ended + ", " + spent, false);
        return;
    }
    support::text_file log;
    support::assign_text(log, door_log_name);
    // A log that cannot be opened loses the entry without a message, and the caller's visit goes
    // on.
    if (support::append_text(log) != 0) return;
    support::write_line(log, support::sys_date() + " " + support::sys_time() + " node " +
                                 std::string(support::saved_or_empty(caller::node_name)) + " " +
                                 caller::caller_name.str() + ": " + std::string(door) + " " +
                                 ended + ", " + spent);
    support::close_text(log);
}

}  // namespace menu
