#include "visit/fatal_end.h"

#include <string>

#include "caller/caller_state.h"
#include "comm/uart_driver.h"
#include "display/macros.h"
#include "platform/console/console.h"
#include "platform/os/crash_signals.h"
#include "platform/os/end_signals.h"
#include "platform/os/process.h"
#include "support/capture.h"
#include "support/delays.h"
#include "support/fatal.h"
#include "support/standard_output.h"
#include "support/text_file.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace visit {

namespace {
// The log header after its date and time.
std::string identity_template() {
    return "($NODE$) @USER@ in " + caller::program_name.str() + " " + caller::kit_version.str();
}
}  // namespace

void init_fatal_end() { support::fatal_hook = fatal_end; }

void note_crash_identity() {
    platform::set_crash_identity(display::expand_macros(identity_template()));
}

void fatal_end(std::string_view text) {
    std::string message = display::expand_macros(text.substr(0, 255));
    support::note_fatal_for_host(message);
    std::string header = display::expand_macros("@SYSDATE@ @SYSTIME@ " + identity_template());
    support::text_file log;
    support::assign_text(log, support::error_log_name);
    if (support::append_text(log) == 0) {
        support::write_line(log, header);
        support::write_line(log, " " + message);
        // The file's Linux path and the system's reason, which the caller is never shown.
        if (!support::failed_file_report().empty())
            support::write_line(log, " " + support::failed_file_report());
        support::close_text(log);
    }

    // A fatal error early in the start (a USERS file missing) comes before the port is
    // opened: the caller's line is there all the same, and the caller is told. Nothing
    // that follows is a lost carrier.
    if (!caller::local_mode && !comm::com_started) comm::com_start();
    caller::protocol_index = -77;
    platform::console_attach();
    term::new_line();
    support::standard_output_line(header);
    term::show_and_log_as_is(message, true);
    support::standard_output_line("");
    if (!caller::local_mode) term::show_text_line("Fatal Error!  Returning to system...");
    comm::com_close();
    support::close_capture();
    delay_prompt();
    platform::exit_process(99);
}

void delay_prompt() {
    support::standard_output("(15 second delay) Press (Enter): \a\a");
    for (int i = 0; i < 150 && !platform::end_signalled(); ++i)
        if (!term::local_key_pressed()) support::delay_ms(100);
}

}  // namespace visit
