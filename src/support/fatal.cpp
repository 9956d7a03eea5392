#include "support/fatal.h"

#include <string>

#include "caller/caller_state.h"
#include "comm/uart_driver.h"
#include "display/macros.h"
#include "platform/crash_signals.h"
#include "platform/end_signals.h"
#include "platform/process.h"
#include "support/capture.h"
#include "support/delays.h"
#include "support/dos_files.h"
#include "support/message_args.h"
#include "support/text_file.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace support {

namespace {
// A failure inside the fatal path (a write to the log, say) must not start it again.
bool ending = false;

// The log header after its date and time.
std::string identity_template() {
    return "($NODE$) @USER@ in " + caller::program_name.str() + " " + caller::kit_version.str();
}
}  // namespace

void init_fatal() { ending = false; }

void note_crash_identity() {
    platform::set_crash_identity(display::expand_macros(identity_template()));
}

void fatal_error(std::string_view text) {
    if (ending) platform::exit_process(99);
    ending = true;

    std::string message = display::expand_macros(text.substr(0, 255));
    std::string header = display::expand_macros("@SYSDATE@ @SYSTIME@ " + identity_template());
    text_file log;
    assign_text(log, error_log_name);
    if (append_text(log) == 0) {
        write_line(log, header);
        write_line(log, " " + message);
        close_text(log);
    }

    // A fatal error early in the start (a USERS file missing) comes before the port is
    // opened: the caller's line is there all the same, and the caller is told. Nothing
    // that follows is a lost carrier.
    if (!caller::local_mode && !comm::com_started) comm::com_start();
    caller::protocol_index = -77;
    term::attach_local_console();
    term::new_line();
    term::standard_output_line(header);
    term::show_and_log(message, true);
    term::standard_output_line("");
    if (!caller::local_mode) term::show_text_line("Fatal Error!  Returning to system...");
    comm::com_close();
    close_capture();
    delay_prompt();
    platform::exit_process(99);
}

void report_error(std::string_view text) {
    term::standard_output("\a\a\r\n");
    fatal_error("Error: " + std::string(text.substr(0, 128)));
}

void cant_open(std::uint16_t code) {
    support::msg_arg3 = current_file_name;
    support::msg_arg5 = code;
    report_error("[$5W$] Can't open: $3$");
}

void delay_prompt() {
    term::standard_output("(15 second delay) Press (Enter): \a\a");
    for (int i = 0; i < 150 && !platform::end_signalled(); ++i)
        if (!term::local_key_pressed()) delay_ms(100);
}

}  // namespace support
