#include "menu/startup.h"

#include "caller/caller_state.h"
#include "caller/config_reader.h"
#include "caller/time_accounting.h"
#include "visit/fatal_end.h"
#include "visit/toolkit_start.h"
#include "comm/uart_driver.h"
#include "display/display_file.h"
#include "display/file_requests.h"
#include "display/macros.h"
#include "menu/callinfo.h"
#include "menu/door32_sys.h"
#include "menu/door_menu.h"
#include "menu/door_sys.h"
#include "menu/drop_fault_log.h"
#include "menu/menu_config.h"
#include "menu/sfdoors.h"
#include "menu/shutdown.h"
#include "menu/userinfo.h"
#include "menu/users_sys.h"
#include "platform/dos_memory.h"
#include "platform/process.h"
#include "platform/serial_line.h"
#include "support/capture.h"
#include "support/dates.h"
#include "support/delays.h"
#include "support/dos_files.h"
#include "support/fatal.h"
#include "support/log_output.h"
#include "support/message_args.h"
#include "support/raw_file.h"
#include "support/standard_output.h"
#include "support/strings.h"
#include "sysop/function_keys.h"
#include "term/visit_warnings.h"
#include "sysop/chat.h"
#include "sysop/record_file.h"
#include "sysop/status_line.h"
#include "sysop/sysop_terminals.h"
#include "term/key_input.h"
#include "term/local_screen.h"
#include "term/output.h"
#include "term/prompts.h"

namespace menu {

using namespace caller;

void init_modules() {
    platform::init_dos_memory();
    term::screen_init();
    term::init_output();
    if (!platform::dos_memory_warning.empty())
        support::standard_output_line(platform::dos_memory_warning);
    visit::init_fatal_end();
    // The caller state is set up after the debug switch and the retry count, and before
    // anything reads it.
    support::init_debug_trace();
    support::init_dos_files();
    support::init_fatal();
    support::init_message_args();
    init_caller_state();
    init_config_reader();
    display::init_macros();
    display::init_display_files();
    display::init_file_requests();
    comm::init_com();
    support::init_capture();
    term::init_visit_warnings();
    init_time_accounting();
    term::init_key_input();
    term::init_prompts();
    sysop::init_function_keys();
    sysop::init_chat();
    sysop::init_rec_files();
    sysop::init_status_line();
    sysop::init_sysop_terminals();
    init_menu_state();
}

void init_menu_state() {
    drop_path.clear();
    drop_kind = drop_file_kind::pcboard;
    pcb_version = pcboard_version::pcb_none;
    io_status = 0;
    menu_done = false;
    event_ran = false;
    door_choice = 0;
    door_batch.clear();
    door_minutes.clear();
    door_security.clear();
    command_line_rest.clear();
    door_sys_file = drop_file_text{};
    door32_sys_file = drop_file_text{};
    sfdoors_file = drop_file_text{};
    callinfo_file = drop_file_text{};
    callinfo_hosts_layout = false;
    userinfo_file = drop_file_text{};
    drop_refusal.clear();
    // The line a DOOR32.SYS names is the platform's default line from its reading on.
    platform::line_default_name = "stdio";
    users_sys = users_sys_image{};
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
    for (const rule& r : rules)
        if (path.find(r.name) != std::string_view::npos) return r.kind;
    return drop_file_kind::pcboard;
}

void init_menu() {
    term::ansi_clear_screen();
    term::new_line();
    program_name = "Portico";
    for (auto* setting : menu_settings) *setting = " ";
    menu_done = false;
}

void read_caller() {
    switch (drop_kind) {
        case drop_file_kind::door_sys: read_door_sys(); break;
        case drop_file_kind::door32_sys: read_door32_sys(); break;
        case drop_file_kind::sfdoors_dat: read_sfdoors(); break;
        case drop_file_kind::callinfo_bbs: read_callinfo(); break;
        case drop_file_kind::userinfo_dat: read_userinfo(); break;
        case drop_file_kind::pcboard: check_pcboard_version(); break;
    }
    if (!drop_refusal.empty()) end_refused_visit();
}

void portico_main() {
    support::raw_open_mode = platform::access_read | platform::share_deny_write;
    drop_path = support::upcase_str(platform::arg(2));
    drop_kind = drop_kind_of(drop_path);
    pcb_version = pcboard_version::pcb_none;
    init_menu();
    visit::note_crash_identity();
    if (end_requested) {
        term::ansi_clear_screen();
        shutdown(user.security);
    }
    read_caller();
    if (!end_requested) read_menu_config();
    if (drop_kind != drop_file_kind::pcboard)
        start_generic();
    else
        visit::start_toolkit();
    name_host_batch();
    visit::note_crash_identity();
    sysop::serve_sysop_terminals();
    if (!end_requested) show_title();
    if (!end_requested) menu_loop();
    if (!end_requested) display::show_display_file(closing_display);
    shutdown(user.security);
}

void start_generic() {
    if (comm_mode == "INTERRUPT") comm::bios_mode = false;
    program_name = "Door";
    visit::install_handlers();
    visit::local_argument = visit::last_argument_is_local();
    if (visit::local_argument) local_defaults();
    local_mode = com_port == -1;
    visit::open_visit(support::env_on("WIKDEBUG"));
}

void local_defaults() {
    visit::begin_local_visit();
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
    pcbsys.minutes_left = 0;
    pcbsys.error_corrected_flag = {'-', '1'};

    user.uploads = 0;
    user.downloads = 0;
    user.security = 0;
    user.page_length = 22;
    graphics_on = true;
}

void show_title() {
    if (end_requested) return;
    term::ansi_clear_screen();
    struct title_line {
        int row;
        std::string_view plain;  // gives the length that centres the line
        std::string_view written;
    };
    constexpr title_line lines[] = {{9, " P o r t i c o  ", "$RED$ P o r t i c o  "},
                                    {10, "Version 2.00", "$GREEN$Version 2.00"}};
    for (const title_line& line : lines) {
        term::ansi_position((77 - static_cast<int>(line.plain.size())) / 2 + 2, line.row);
        term::show_macro_text(line.written);
    }
    support::delay_ms(900);
    term::ansi_clear_screen();
    display::show_display_file(title_display);
    support::delay_ms(900);
    input_line.clear();
}

}  // namespace menu
