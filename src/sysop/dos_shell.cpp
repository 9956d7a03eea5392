#include "sysop/dos_shell.h"

#include "caller/caller_state.h"
#include "comm/uart_driver.h"
#include "platform/dos/command_interpreter.h"
#include "platform/dos/dos_files.h"
#include "platform/os/process.h"
#include "support/runtime_error.h"
#include "support/standard_output.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace sysop {

namespace {

// The shell is a child process and cannot move this one's current directory; the change
// back is made only when something else did, so that a start directory kept shortened to
// its 50 characters, or never recorded, does not fail a shell that changed nothing.
void back_to_start_dir() {
    const support::pstr<50> now = platform::current_directory();
    if (caller::start_dir.empty() || now == caller::start_dir.view()) return;
    if (std::uint16_t error = platform::change_dir(caller::start_dir))
        support::run_time_error(error);
}

}  // namespace

void dos_shell() {
    term::full_window();  // the status rows too: the shell may use the whole screen
    term::clear_screen();
    term::new_line();
    term::new_line();
    term::show_and_log("Sysop exited to DOS at @SYSTIME@", true);
    comm::com_drain();
    support::standard_output_line("");
    support::standard_output_line("Type EXIT to return to " + caller::program_name.str());
    // A shell that cannot be started returns at once; the caller's line stays as it is.
    platform::run_command_interpreter(caller::comspec);
    back_to_start_dir();
    term::clear_screen();
    term::line_count = 1;
    term::new_line();
    term::new_line();
    term::show_and_log("Sysop back from DOS at @SYSTIME@", true);
    term::new_line();
    term::cancel_display();
}

}  // namespace sysop
