// The door interface over the toolkit: each call is one or two of the toolkit's own steps,
// in the order the door menu takes them, so that a door's visit is supervised as Portico's.
#include "wicket/door.h"

#include <algorithm>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "comm/carrier.h"
#include "comm/uart_driver.h"
#include "display/display_file.h"
#include "platform/os/process.h"
#include "support/pstr.h"
#include "support/strings.h"
#include "term/key_input.h"
#include "term/output.h"
#include "term/prompts.h"
#include "visit/visit_end.h"
#include "visit/visit_start.h"

namespace wicket {

// The process start comes first, since the later steps read the arguments through the platform. An
// end already requested is acted on before the host's file is read, and end_visit does not return.
// The door's own log name is offered only after open_toolkit, when a log named by PCBoard's files
// would already be in place.
void start_visit(int argc, char** argv, const door_options& options) {
    platform::start_process(argc, argv);
    visit::init_modules();
    visit::name_host();
    term::ansi_clear_screen();
    if (caller::end_requested) end_visit();
    visit::read_caller();
    visit::open_toolkit(options.interrupt_driver);
    // PCBoard's own caller log wins.
    if (support::saved_or_empty(caller::caller_log).empty())
        support::savestr(caller::caller_log, options.caller_log);
}

std::string caller_name() { return caller::caller_name.str(); }

int security_level() { return caller::user.security; }

void show(std::string_view text) { term::show_text(text); }

void show_line(std::string_view text) { term::show_text_line(text); }

void show_macro_text(std::string_view text) { term::show_macro_text(text); }

void show_display_file(std::string_view name) { display::show_display_file(name); }

// The answer is held in a 255-character string, so a max_length of 300 is cut to 255. An ended
// visit and a lost line, which arrives as the single character lost_key, both give an empty
// string, the same as a bare Enter; a door tells them apart by calling carrier.
std::string prompt(std::string_view question, std::size_t max_length) {
    term::show_prompt(question, "");
    support::pstr<255> line;
    term::read_line(line, static_cast<int>(std::min<std::size_t>(max_length, 255)));
    term::new_line();
    if (caller::end_requested ||
        (line.size() == 1 && static_cast<std::uint8_t>(line.first()) == comm::lost_key))
        return {};
    return line.str();
}

int minutes_left() { return caller::minutes_left(); }

// False once the visit is ending for whatever reason, not only when the line has dropped.
bool carrier() {
    comm::carrier_check();
    return !caller::end_requested;
}

void log(std::string_view text) { term::log_text(text); }

// Exit codes are kept to one byte: 300 becomes 255 and -1 becomes 0.
void end_visit(int exit_code) {
    visit::shutdown(static_cast<std::uint16_t>(std::clamp(exit_code, 0, 255)));
}

// The caller's security level serves as the exit code, so level 110 ends the process with 110,
// within the limits above.
void end_visit() { end_visit(caller::user.security); }

}  // namespace wicket
