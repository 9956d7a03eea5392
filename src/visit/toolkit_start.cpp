/*
 * Brings a known caller onto the console and the line, either from PCBoard's files or with a local
 * sysop's defaults. Both branches of start_toolkit fill the shared caller state, run the
 * shared-board steps and load the user record before open_visit starts the port and the status
 * rows. begin_local_visit and open_visit also serve the start-up for the other hosts' drop files,
 * so a change to either one reaches those visits too.
 */
#include "visit/toolkit_start.h"

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/pcbsys_exchange.h"
#include "caller/time_accounting.h"
#include "comm/carrier.h"
#include "comm/uart_driver.h"
#include "platform/os/process.h"
#include "platform/os/signals.h"
#include "support/capture.h"
#include "support/dates.h"
#include "support/fatal.h"
#include "support/log_output.h"
#include "support/standard_output.h"
#include "support/strings.h"
#include "support/text_file.h"
#include "sysop/status_line.h"
#include "term/local_screen.h"
#include "visit/shared_board.h"

namespace visit {

using namespace caller;

void install_handlers() { platform::ignore_break(); }

// Arguments count from 1, so the count is also the index of the last one; the test for zero keeps
// a run without arguments from asking for index 0. Small letters do not match.
bool last_argument_is_local() {
    return platform::arg_count() > 0 && platform::arg(platform::arg_count()) == "LOCAL";
}

void start_toolkit() {
    program_name = "Wicket";
    install_handlers();
    if (platform::arg_count() < 2) {
        support::standard_output_line("");
        support::standard_output_line("Usage:   PROGRAM CONFIG_FILE SYSTEM_DIR [LOCAL]");
        support::standard_output_line("Example: wicket wicket.cnf c:\\pcb2 LOCAL");
        support::report_error(" Invalid command parameters");
    }
    local_argument = last_argument_is_local();
    if (!local_argument) {
        load_pcbsys();
        read_pcboard_dat();
        read_comm_method();
        // Before the record is read: a write-back this node kept may be its own.
        refuse_machine_local_locks();
        start_on_shared_board();
        load_user();
    } else {
        start_local();
    }
    open_visit(support::debug_trace);
    check_event(true);
}

void read_comm_method() {
    start_dir = platform::current_directory();
    comm::bios_mode = true;
    if (config_file == "NONE") return;
    support::text_file config;
    support::assign_text(config, config_file);
    if (support::reset_text(config) != 0) support::cant_open(10000);
    std::string first =
        support::upcase_str(support::text_eof(config) ? "" : support::read_line(config));
    if (!local_mode && (first.rfind('I', 0) == 0 || first.rfind('H', 0) == 0))
        comm::bios_mode = false;
    support::close_text(config);
}

void begin_local_visit() {
    exit_mode = 'K';
    start_dir = platform::current_directory();
    set_field(pcbsys.logon_time, support::sys_time());
    pcbsys.caller_alarm_flag = {'-', '1'};
    pcbsys.user_number = 1;
    pcbsys.credit_minutes = 0;
    pcbsys.logon_minute = support::minutes_now();
    pcbsys.time_allowed = 120;
    pcbsys.conference_add_time = 0;
    pcbsys.time_used_today = 0;
    pcbsys.conference = user.last_conference;
}

// PCBOARD.DAT is read before refuse_machine_local_locks, which decides by the network switch and
// the node status file. Graphics start off and go on only when local_graphics asks for them.
void start_local() {
    begin_local_visit();
    baud_text = "Local";
    first_name = "SYSOP";
    graphics_on = false;
    pcbsys.graphics_mode = 'N';
    read_pcboard_dat();
    refuse_machine_local_locks();
    start_on_shared_board();
    load_user();
    // The user record names no caller for a local visit (load_user takes the name from
    // PCBOARD.SYS, which this start does not read): the sysop it is.
    caller_name = "SYSOP";
    if (local_graphics) {
        graphics_on = true;
        pcbsys.graphics_mode = 'Y';
    }
    minutes_left();  // for the first display, which shows them
}

void open_visit(bool open_debug_capture) {
    term::color_normal();
    comm::com_start();
    comm::carrier_check();
    sysop::install_status_line();
    play_dir = start_dir;
    build_door_names();
    if (open_debug_capture) support::open_capture();
    input_line.clear();
    command_word.clear();
    // After start_local this line ends in "(Local) SYSOP", from the baud_text and caller_name set
    // there.
    if (support::capture_open)
        support::write_line(support::capture_file, support::sys_date() + " " + support::sys_time() +
                                                       " (" + baud_text.str() + ") " +
                                                       caller_name.str());
}

}  // namespace visit
