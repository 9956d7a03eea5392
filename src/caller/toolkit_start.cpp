/*
 * Holds the start-up steps that come before a visit and the one that opens it, bringing up the
 * line, status line, door names and optional capture in a fixed order.
 */
#include "caller/toolkit_start.h"

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "comm/carrier.h"
#include "comm/uart_driver.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "support/capture.h"
#include "support/dates.h"
#include "sysop/status_line.h"
#include "term/local_screen.h"

namespace caller {

void init_debug_trace() {
    log_output = nullptr;
    debug_trace = platform::get_env("WIKDEBUG") == "ON";
}

void install_handlers() { platform::ignore_break(); }

bool last_argument_is_local() {
    return platform::arg_count() > 0 && platform::arg(platform::arg_count()) == "LOCAL";
}

void open_visit(bool open_debug_capture) {
    term::color_normal();
    // The port must be set up first, because carrier_check asks it for the carrier unless the
    // visit is local.
    comm::com_start();
    comm::carrier_check();
    sysop::install_status_line();
    play_dir = start_dir;
    build_door_names();
    if (open_debug_capture) support::open_capture();
    input_line.clear();
    command_word.clear();
    // Tests the capture itself, not the parameter, so the heading depends on a file being open.
    if (capture_open)
        support::write_line(capture_file, support::sys_date() + " " + support::sys_time() +
                                              " (" + baud_text.str() + ") " + caller_name.str());
}

}  // namespace caller
