#include "caller/pcboard_dat.h"

#include "caller/caller_state.h"
#include "platform/process.h"
#include "support/paths.h"

namespace caller {

void reset_pcboard_settings() {
    for (saved_text* t : {&sysop_name, &users_file, &caller_log, &file_security_file,
                          &node_status_file, &closing_file, &modem_off_hook, &node_name,
                          &board_name})
        support::freestr(*t);
    for (saved_text& t : fkey_text) support::freestr(t);
    local_graphics = false;
    ignore_cts = false;
    off_hook_at_exit = false;
    pass_all_chars = false;
    mark_sysop_exit = false;
    check_expiry = false;
    keyboard_timeout = 0;
    network = false;
    node_poll_seconds = 0;
    archive_ext = ".ZIP";
    event_enabled = false;
    event_start.clear();
    event_lead = 0;
    event_no_reduction = false;
    printer_port = 0;
    max_conference = 0;
    scratch_dir.clear();
    resource_dir.clear();
    mail_dir.clear();
    scratch_name.clear();
    mail_name.clear();
    resource_name.clear();
}

void build_door_names() {
    std::string number = std::to_string(user.file_number);
    scratch_name = support::path_concat(scratch_dir, number, archive_ext);
    resource_name = support::path_join(resource_dir, "$DOOR.RES");
    mail_name = support::path_concat(mail_dir, number, archive_ext);
    capture_path = platform::get_env("CAPFILE");
    if (capture_path.empty()) {
        std::string name = "DEBUG";
        if (network) name += support::saved_or_empty(node_name);
        capture_path = name + ".OUT";
    }
}

}  // namespace caller
