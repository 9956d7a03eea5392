#include "visit/visit_end.h"

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/pcbsys_exchange.h"
#include "comm/carrier.h"
#include "comm/uart_driver.h"
#include "platform/os/process.h"
#include "support/capture.h"
#include "sysop/status_line.h"
#include "term/output.h"
#include "visit/callinfo.h"
#include "visit/door_sys.h"
#include "visit/drop_fault_log.h"
#include "visit/sfdoors.h"
#include "visit/toolkit_start.h"
#include "visit/userinfo.h"
#include "visit/users_sys.h"
#include "visit/visit_start.h"

namespace visit {

using namespace caller;

static void write_back_drop_file() {
    // A LOCAL start served the sysop with the local defaults in place of the file's caller:
    // writing those back would give the caller level 0 and no downloads.
    if (visit::local_argument) return;
    switch (drop_kind) {
        case drop_file_kind::door_sys: write_door_sys(); break;
        case drop_file_kind::door32_sys: break;  // no host reads it back
        case drop_file_kind::sfdoors_dat: write_sfdoors(); break;
        case drop_file_kind::callinfo_bbs: write_callinfo(); break;
        case drop_file_kind::userinfo_dat: write_userinfo(); break;
        case drop_file_kind::pcboard: break;  // a version not recognised writes nothing
    }
}

void init_visit_end() {
    event_ran = false;
    log_off_work = nullptr;
}

// USERS.SYS and the user record.
static void write_back_user() {
    if (pcb_version == pcboard_version::pcb_145) {
        std::string users_sys_name = drop_path.str() + "\\USERS.SYS";
        io_status = write_users_sys(users_sys_name);
        log_drop_fault(users_sys_name, "2");
    }
    if (pcb_version != pcboard_version::pcb_none) save_user();
}

// The host's drop file, or PCBOARD.SYS.
static void write_back_drop() {
    if (pcb_version == pcboard_version::pcb_none)
        write_back_drop_file();
    else if (!visit::local_argument)
        end_requested ? save_pcbsys_logged_off() : save_pcbsys();
}

void write_back_visit() {
    local_argument = last_argument_is_local();
    const bool log_off = !local_argument && end_requested;
    if (log_off && drop_kind == drop_file_kind::pcboard && log_off_work) log_off_work();
    // The user record before the line is dropped: a board gone from under the node ends the
    // visit with a fatal error, which the caller is still there to read.
    write_back_user();
    if (log_off) {
        comm::hang_up();
        if (drop_kind == drop_file_kind::pcboard && (event_ran || off_hook_at_exit))
            comm::go_off_hook();
    }
    write_back_drop();
    if (visit::local_argument) sysop::remove_status_line();
    term::output_default_color();
    close_visit();
}

void write_back_caller() {
    local_argument = last_argument_is_local();
    write_back_user();
    write_back_drop();
}

void close_visit() {
    comm::com_close();
    if (support::capture_open) support::close_capture();
}

void shutdown(std::uint16_t exit_code) {
    write_back_visit();
    platform::exit_process(exit_code);
}

}  // namespace visit
