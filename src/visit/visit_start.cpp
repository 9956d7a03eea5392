/*
 * Takes a run from its command line to an open visit. init_modules sets up the process and,
 * through init_visit_modules, the visit; name_host turns the second argument into drop_path and
 * drop_kind; read_caller fills the caller state from that host's file; open_toolkit starts the
 * toolkit on that caller. The calls belong in this order, because each works on shared variables
 * the earlier ones set. drop_kind chooses the reader and the start-up here, and the write-back at
 * the end of the visit.
 */
#include "visit/visit_start.h"

#include <algorithm>
#include <optional>

#include "caller/caller_state.h"
#include "caller/config_reader.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "comm/uart_driver.h"
#include "display/display_file.h"
#include "display/file_requests.h"
#include "display/macros.h"
#include "platform/dos/dos_memory.h"
#include "platform/line/host_note.h"
#include "platform/line/serial_line.h"
#include "platform/os/checked_number.h"
#include "platform/os/process.h"
#include "support/capture.h"
#include "support/dos_files.h"
#include "support/fatal.h"
#include "support/file_reports.h"
#include "support/kept_writes.h"
#include "support/log_output.h"
#include "support/message_args.h"
#include "support/paths.h"
#include "support/raw_file.h"
#include "support/standard_output.h"
#include "support/strings.h"
#include "sysop/chat.h"
#include "sysop/function_keys.h"
#include "sysop/record_file.h"
#include "sysop/status_line.h"
#include "sysop/sysop_terminals.h"
#include "term/door_relay.h"
#include "term/key_input.h"
#include "term/local_screen.h"
#include "term/output.h"
#include "term/prompts.h"
#include "term/visit_warnings.h"
#include "visit/callinfo.h"
#include "visit/door32_sys.h"
#include "visit/door_sys.h"
#include "visit/drop_fault_log.h"
#include "visit/drop_file_steps.h"
#include "visit/fatal_end.h"
#include "visit/sfdoors.h"
#include "visit/shared_board.h"
#include "visit/toolkit_start.h"
#include "visit/userinfo.h"
#include "visit/users_sys.h"
#include "visit/visit_end.h"

namespace visit {

using namespace caller;

void init_modules() {
    // First, so that its note is written after the console and the line are given back.
    platform::init_host_note();
    // The console, where sysops' terminals attach to it, and the caller's line (with the
    // host's end signals) last the whole process, through every visit of --run-doors.
    term::screen_init();
    comm::init_com();
    sysop::init_sysop_terminals();
    drop_copy_name.clear();  // kept from visit to visit while a door runs
    init_visit_modules();
    // Once a run: every visit of --run-doors reads DOSMEM again, to the same effect.
    if (!platform::dos_memory_warning.empty())
        support::standard_output_line(platform::dos_memory_warning);
}

// Safe to run again for a further visit only because the console, the sysops' terminals and the
// caller's line are set up in init_modules instead. init_visit_state comes last and resets what
// this module and the end of the visit hold.
void init_visit_modules() {
    platform::init_dos_memory();
    term::init_output();
    init_fatal_end();
    // The caller state is set up after the debug switch and the retry count, and before
    // anything reads it.
    support::init_debug_trace();
    support::init_dos_files();
    support::keep_for_node("");
    support::init_fatal();
    support::init_message_args();
    init_caller_state();
    init_config_reader();
    display::init_macros();
    display::init_display_files();
    display::init_file_requests();
    comm::init_com_driver();
    support::init_capture();
    term::init_visit_warnings();
    init_time_accounting();
    term::init_key_input();
    term::init_door_relay();
    term::init_prompts();
    sysop::init_function_keys();
    sysop::init_chat();
    sysop::init_rec_files();
    sysop::init_status_line();
    init_visit_state();
}

void init_visit_state() {
    drop_path.clear();
    drop_kind = drop_file_kind::pcboard;
    pcb_version = pcboard_version::pcb_none;
    io_status = 0;
    // The texts of all five drop files are emptied, whichever host is named next, so that a later
    // visit cannot write back lines read for an earlier one.
    door_sys_file = drop_file_text{};
    door32_sys_file = drop_file_text{};
    sfdoors_file = drop_file_text{};
    callinfo_file = drop_file_text{};
    callinfo_hosts_layout = false;
    userinfo_file = drop_file_text{};
    drop_refusal.clear();
    drop_refusal_report.clear();
    // The line a DOOR32.SYS names is the platform's default line from its reading on.
    platform::line_default_name = "stdio";
    // Holds until name_host looks for LOCAL and read_caller looks at the port.
    platform::line_expected = true;
    users_sys = users_sys_image{};
    init_visit_end();
}

drop_file_kind drop_kind_of(std::string_view path) {
    // SFDOORS.DAT is tested first: it contains the letters DOOR too. DOOR32.SYS comes
    // before DOOR.SYS, so that a path holding both names the file the host writes for
    // Linux doors.
    struct rule {
        std::string_view name;
        drop_file_kind kind;
    };
    constexpr rule rules[] = {{"SFDOORS.DAT", drop_file_kind::sfdoors_dat},
                              {"DOOR32.SYS", drop_file_kind::door32_sys},
                              {"DOOR.SYS", drop_file_kind::door_sys},
                              {"CALLINFO.BBS", drop_file_kind::callinfo_bbs},
                              {"USERINFO.DAT", drop_file_kind::userinfo_dat}};
    // The search is case-sensitive and takes a name anywhere in the path, so the caller passes
    // upper-cased text: "c:\bbs\door.sys" becomes "C:\BBS\DOOR.SYS" in name_host and gives
    // door_sys. A path with none of the names falls through to PCBoard, and read_caller then
    // checks that it really is such a directory.
    for (const rule& r : rules)
        if (path.find(r.name) != std::string_view::npos) return r.kind;
    return drop_file_kind::pcboard;
}

// The open mode is set before read_caller opens anything. drop_path is assigned before drop_kind,
// which is worked out from its upper-cased text.
void name_host() {
    support::raw_open_mode = platform::access_read | platform::share_deny_write;
    drop_path = support::upcase_str(platform::arg(2));
    drop_kind = drop_kind_of(drop_path);
    pcb_version = pcboard_version::pcb_none;
    platform::line_expected = !last_argument_is_local();
}

// Either file is enough, so a directory that holds PCBOARD.DAT but no PCBOARD.SYS is still taken
// as PCBoard's.
bool names_pcboard_directory() {
    return support::dos_exists(pcbsys_path) ||
           support::dos_exists(support::path_join(system_dir, "PCBOARD.DAT"));
}

void read_caller() {
    switch (drop_kind) {
        case drop_file_kind::door_sys: read_door_sys(); break;
        case drop_file_kind::door32_sys: read_door32_sys(); break;
        case drop_file_kind::sfdoors_dat: read_sfdoors(); break;
        case drop_file_kind::callinfo_bbs: read_callinfo(); break;
        case drop_file_kind::userinfo_dat: read_userinfo(); break;
        case drop_file_kind::pcboard:
            // Without a second argument the toolkit's start shows its usage.
            if (platform::arg(2).empty() || names_pcboard_directory())
                check_pcboard_version();
            else
                refuse_unknown_host(platform::arg(2));
            break;
    }
    // Settled before the refusal is acted on, so that even a refused visit ends knowing whether a
    // caller's line is to be expected.
    if (com_port == -1) platform::line_expected = false;  // the caller is at the console
    if (!drop_refusal.empty()) end_refused_visit();
}

// check_write_back follows the start-up because it reads local_argument, which the start-up sets.
void open_toolkit(bool interrupt_driver) {
    start_host_toolkit(interrupt_driver);
    check_write_back();
    sysop::serve_sysop_terminals();
}

void check_write_back() {
    if (end_requested || local_argument || drop_kind == drop_file_kind::door32_sys) return;
    // The argument as it was typed, since drop_path holds it upper-cased. For PCBoard the file
    // tested is PCBOARD.SYS instead, as the argument names only a directory; with no recognised
    // version nothing would be written, so nothing is tested.
    std::string file = platform::arg(2);
    if (drop_kind == drop_file_kind::pcboard) {
        if (pcb_version == pcboard_version::pcb_none) return;
        file = pcbsys_path.str();
    }
    const std::string obstacle = platform::replacement_obstacle(file);
    if (obstacle.empty()) return;
    const std::string warning =
        "The caller's data cannot be written back: " + support::file_report(file, obstacle);
    support::standard_output_line(warning);
    platform::note_for_host(warning);
}

void start_host_toolkit(bool interrupt_driver) {
    if (drop_kind != drop_file_kind::pcboard)
        start_generic(interrupt_driver);
    else
        start_toolkit();
}

// Text that is no number, or a negative one, gives the default of 5, while 0 is kept and means no
// time-out. Larger values are cut to 166: that is 9960 seconds, still below the 9999 at which the
// key wait starts over, where 167 minutes would be 10020.
std::int16_t idle_minutes() {
    std::optional<std::int16_t> n =
        platform::parse_number<std::int16_t>(platform::get_env("PORTICO_IDLE"));
    if (!n || *n < 0) return default_idle_minutes;
    return std::min(*n, max_idle_minutes);
}

// The driver choice has to be made before open_visit starts the port. local_mode is taken from
// com_port only after local_defaults has had its chance to set -1, so a LOCAL argument and a drop
// file that puts the caller at the console both end up in local mode.
void start_generic(bool interrupt_driver) {
    if (interrupt_driver) comm::bios_mode = false;
    keyboard_timeout = idle_minutes();
    program_name = "Door";
    install_handlers();
    local_argument = last_argument_is_local();
    if (local_argument) local_defaults();
    local_mode = com_port == -1;
    start_on_shared_board();
    open_visit(support::env_on("WIKDEBUG"));
}

// Runs after read_caller, so it replaces whatever the drop file gave. These values must not reach
// the host's file, and the write-back returns early on local_argument for that reason.
void local_defaults() {
    begin_local_visit();
    // Makes start_generic set local_mode.
    com_port = -1;
    baud_text = " ";
    caller_name = " ";
    first_name = " ";
    pcbsys.com_port = ' ';

    blank_field(pcbsys.connect_speed);
    blank_field(pcbsys.port_speed);
    blank_field(pcbsys.full_name);
    blank_field(pcbsys.password);
    blank_field(pcbsys.event_time);
    blank_field(user.city);
    blank_field(user.home_phone);
    blank_field(user.data_phone);
    pcbsys.node_number = 0;

    pcbsys.graphics_mode = 'Y';
    pcbsys.download_kbytes = 0;
    // The 120 minutes of a local visit are in time_allowed, set by begin_local_visit; this field
    // is only the count a drop file would have given.
    pcbsys.minutes_left = 0;
    pcbsys.error_corrected_flag = {'-', '1'};

    user.uploads = 0;
    user.downloads = 0;
    user.security = 0;
    user.page_length = 22;
    page_length_given = true;
    graphics_on = true;
}

}  // namespace visit
