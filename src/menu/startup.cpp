#include "menu/startup.h"

#include <optional>

#include "caller/caller_state.h"
#include "display/display_file.h"
#include "menu/door_menu.h"
#include "menu/menu_config.h"
#include "menu/usage_log.h"
#include "platform/dos/dos_files.h"
#include "platform/os/checked_number.h"
#include "platform/os/process.h"
#include "support/delays.h"
#include "support/fatal.h"
#include "sysop/sysop_terminals.h"
#include "term/output.h"
#include "visit/fatal_end.h"
#include "visit/visit_end.h"
#include "visit/visit_start.h"

namespace menu {

using namespace caller;

void init_modules() {
    visit::init_modules();
    doors_run_here = false;
    init_menu_state();
}

void init_visit_modules() {
    visit::init_visit_modules();
    init_menu_state();
}

void init_menu_state() {
    menu_done = false;
    door_choice = 0;
    door_batch.clear();
    door_minutes.clear();
    door_security.clear();
    door_words.clear();
    door_opened = false;
    command_line_rest.clear();
    visit::log_off_work = log_off;
}

void init_menu() {
    term::ansi_clear_screen();
    term::new_line();
    program_name = "Portico";
    sysop::visit_doing = "Menu";
    for (auto* setting : menu_settings) *setting = " ";
    menu_done = false;
}

void start_visit() {
    visit::name_host();
    init_menu();
    visit::note_crash_identity();
    if (end_requested) {
        term::ansi_clear_screen();
        visit::shutdown(user.security);
    }
    visit::read_caller();
    if (!end_requested) read_menu_config();
    visit::start_host_toolkit(comm_mode == "INTERRUPT");
    name_host_batch();
    visit::note_crash_identity();
}

void check_board() {
    if (end_requested) return;
    visit::check_write_back();
    const std::string obstacle = platform::replacement_obstacle(host_batch);
    if (obstacle.empty()) return;
    support::note_failed_file(host_batch, obstacle);
    support::report_error("Can't write the door batch file, no door can be opened");
}

void portico_main() {
    start_visit();
    check_board();
    sysop::serve_sysop_terminals();
    if (!end_requested) show_title();
    if (!end_requested) menu_loop();
    if (!end_requested) display::show_display_file(closing_display);
    visit::shutdown(exit_code());
}

std::uint16_t exit_code() {
    if (exit_mode == 'G') {
        const std::optional<std::uint8_t> goodbye =
            platform::parse_number<std::uint8_t>(platform::get_env("PORTICO_GOODBYE_EXIT"));
        if (goodbye) return *goodbye;
    }
    return user.security;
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
    // The title display is held for the caller to read as the title screen is; a board
    // without one goes on to the menu at once, since there is nothing to read.
    if (display::display_file_exists(title_display)) support::delay_ms(900);
    input_line.clear();
}

}  // namespace menu
