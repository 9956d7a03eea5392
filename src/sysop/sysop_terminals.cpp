/*
 * Connects the visit to the platform's console server: it hands over callbacks for a dropped
 * console and for questions about the visit, opens the node's socket and logs what goes wrong.
 * init_sysop_terminals must run before serve_sysop_terminals, because it clears the label that
 * serving sets.
 */
#include "sysop/sysop_terminals.h"

#include <string>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "platform/console/console.h"
#include "platform/console/console_server.h"
#include "support/dates.h"
#include "support/fatal.h"
#include "support/numbers.h"
#include "support/strings.h"
#include "support/text_file.h"
#include "term/door_relay.h"
#include "term/key_input.h"
#include "term/output.h"

namespace sysop {

namespace {

// Built afresh on each call, so the minutes, door and last key are those of the moment of asking.
platform::visit_about about_visit() {
    return {
        caller::caller_name.str(), caller::security_level,
        caller::minutes_left(),    caller::minutes_used(),
        term::running_door,        visit_doing.empty() ? caller::program_name.str() : visit_doing,
        term::last_key_ms};
}

}  // namespace

void init_sysop_terminals() {
    platform::init_console_server();
    node_label.clear();
    visit_doing.clear();
    platform::console_dropped_hook = [] { log_terminal_note(console_dropped_text); };
}

void serve_sysop_terminals() {
    // Going through a number gives plain decimal text, without blanks or leading zeros, for the
    // label and socket.
    const std::string node =
        caller::network
            ? std::to_string(support::digits_value(support::saved_or_empty(caller::node_name)))
            : "0";
    const platform::served_socket s = platform::serve_console(node);
    // Set even when serving failed; the error is only logged and the visit goes on.
    platform::visit_about_hook = about_visit;
    // A visit that shares its node's number with a live one names its files apart too.
    node_label = s.error.empty() ? s.label : node;
    if (!s.error.empty())
        log_terminal_note("Console not served: " + s.error);
    else if (s.name_taken)
        log_terminal_note("Node " + node + " is served by another visit: this is " + s.label);
}

void log_terminal_note(std::string_view text) {
    // Tested at each note, so notes move to the caller log once its name is set.
    if (!support::saved_or_empty(caller::caller_log).empty()) {
        term::show_and_log(text, false);
        return;
    }
    support::text_file log;
    support::assign_text(log, support::error_log_name);
    // With the error log unavailable too, the note is dropped without stopping the visit.
    if (support::append_text(log) != 0) return;
    support::write_line(log, support::sys_date() + " " + support::sys_time() + " (" +
                                 std::string(support::saved_or_empty(caller::node_name)) + ") " +
                                 std::string(text));
    support::close_text(log);
}

}  // namespace sysop
