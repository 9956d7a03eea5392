#include "menu/run_doors.h"

#include "caller/caller_state.h"
#include "display/display_file.h"
#include "menu/door_menu.h"
#include "menu/menu_config.h"
#include "menu/startup.h"
#include "platform/console/console.h"
#include "platform/dos/dos_names.h"
#include "platform/line/serial_line.h"
#include "platform/os/door_program.h"
#include "platform/os/end_signals.h"
#include "platform/os/process.h"
#include "support/dates.h"
#include "support/dos_files.h"
#include "sysop/sysop_terminals.h"
#include "visit/visit_end.h"
#include "visit/visit_start.h"

namespace menu {

namespace {

constexpr int minutes_a_day = 1440;

// The door runs with the console and the caller's line as the program found them.
void run_host_batch() {
    platform::console_lend();
    platform::line_lend();
    platform::run_door_program(platform::map_dos_name(host_batch).path, dropfile_path(),
                               platform::line_door_fd());
    platform::line_take_back();
    platform::console_take_back();
    support::dos_delete(host_batch);
}

// The next visit of the same caller. Drop files other than PCBoard's give the minutes
// left as of their reading: those the door used are taken off again. PCBOARD.SYS gives the
// logon time, which counts them by itself.
void visit_again(std::int16_t door_began) {
    init_visit_modules();
    // A hang-up while the door ran is noticed once the caller is read again, so that the
    // visit ends with what the door left, written back.
    const int hung_up = platform::set_end_signal_aside();
    start_visit();
    platform::note_end_signal_again(hung_up);
    if (visit::drop_kind == visit::drop_file_kind::pcboard) return;
    const int door_minutes = (support::minutes_now() - door_began + minutes_a_day) % minutes_a_day;
    caller::pcbsys.time_allowed =
        static_cast<std::int16_t>(caller::pcbsys.time_allowed - door_minutes);
}

}  // namespace

std::string dropfile_path() {
    const platform::host_name mapped = platform::map_dos_name(platform::arg(2));
    if (!mapped.path.empty() && mapped.path.front() == '/') return mapped.path;
    return platform::current_directory() + "/" + mapped.path;
}

void run_doors() {
    start_visit();
    support::dos_delete(host_batch);
    check_board();
    sysop::serve_sysop_terminals();  // once: a sysop's terminal stays on through the doors
    if (!caller::end_requested) show_title();
    while (true) {
        if (!caller::end_requested) menu_loop();
        if (!caller::end_requested) display::show_display_file(closing_display);
        if (caller::end_requested || !door_opened) visit::shutdown(caller::user.security);
        visit::write_back_visit();
        const std::int16_t door_began = support::minutes_now();
        run_host_batch();
        visit_again(door_began);
    }
}

}  // namespace menu
