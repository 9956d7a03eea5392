// Placeholders for the PCBoard start-up and write-back, until they land.

#include "caller/caller_state.h"
#include "caller/pcbsys_exchange.h"
#include "caller/toolkit_start.h"
#include "term/local_screen.h"

namespace caller {

// Only the name, the break handling and the shared steps: PCBOARD.SYS, PCBOARD.DAT and
// the user record are not read yet.
void start_toolkit() {
    program_name = "Wicket";
    install_handlers();
    local_argument = last_argument_is_local();
    term::standard_output_line("placeholder: start_toolkit");
    open_visit(debug_trace);
}

void save_pcbsys() {}
void save_pcbsys_logged_off() {}
void save_user() {}

}  // namespace caller
