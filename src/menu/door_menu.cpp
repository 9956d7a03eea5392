#include "menu/door_menu.h"

#include <limits>
#include <vector>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "display/display_file.h"
#include "menu/menu_config.h"
#include "menu/startup.h"
#include "platform/process.h"
#include "support/dates.h"
#include "support/dos_files.h"
#include "support/numbers.h"
#include "support/raw_file.h"
#include "support/runtime_error.h"
#include "support/text_file.h"
#include "term/key_input.h"
#include "term/output.h"
#include "term/prompts.h"
#include "visit/toolkit_start.h"
#include "visit/visit_start.h"

namespace menu {

using namespace caller;

namespace {

constexpr std::uint16_t copy_block = 10000;

// Both files of a launch, open between find_door and the copy.
int door_handle = -1;
int host_handle = -1;

void log(std::string_view text) { term::show_and_log(text, false); }

// A level or minutes word of the door list: its digits, 0 when it has none; digits beyond
// 32 bits ask more than any caller has, not nothing.
std::int64_t door_requirement(std::string_view word) {
    if (word.find_first_of("0123456789") == std::string_view::npos) return 0;
    std::optional<std::int32_t> v = support::digits_number(word);
    return v ? *v : std::numeric_limits<std::int64_t>::max();
}

void close_launch_files() {
    if (door_handle >= 0) support::raw_close(door_handle);
    if (host_handle >= 0) support::raw_close(host_handle);
    door_handle = host_handle = -1;
}

// The copy of the door's batch file into the host's, whole or not at all: a short write
// (a full disk) leaves the host's file as it was.
void copy_door() {
    std::vector<char> buffer(copy_block);
    bool whole = true;
    while (!end_requested) {
        int got = support::raw_read(door_handle, buffer.data(), copy_block);
        if (got < 0) support::run_time_error(100);
        if (got == 0) break;
        int put = support::raw_write(host_handle, buffer.data(), static_cast<std::uint16_t>(got));
        if (put < got) {
            whole = false;
            break;
        }
    }
    int host = host_handle;
    host_handle = -1;
    if (support::raw_finish(host, whole && !end_requested) != 0 && !end_requested) {
        menu_done = false;
        term::show_macro_line("Error Opening door, Reenter your request!!");
    }
    close_launch_files();
}

}  // namespace

void menu_loop() {
    if (end_requested) return;
    visit::io_status = 1;
    do {
        if (input_line.empty()) {
            term::ansi_clear_screen();
            display::show_display_file(menu_display);
            term::new_line();
            while (!end_requested && input_line.empty()) {
                term::ansi_position(2, 23);
                term::show_time_prefix(true);
                term::show_macro_text("$YELLOW$Enter the Door to open: (Q)uit,(G)oodbye? ");
                term::read_input_line();
            }
        }
        if (!end_requested) {
            door_choice = support::digits_value16(input_line);
            term::take_command_word();
            char c = command_word.first();
            if (c == 'G') {
                end_requested = true;
                exit_mode = 'G';
                menu_done = true;
            } else if (c == 'Q') {
                menu_done = true;
            } else if (door_choice > 0) {
                menu_done = true;
                try_door();
            }
        }
        command_line_rest = input_line;
        input_line.clear();  // commands stacked behind the first are dropped
    } while (!end_requested && !menu_done);
}

void try_door() {
    if (end_requested) return;
    term::new_line();
    visit::io_status = 1;
    door_check found = find_door();
    if (found == door_check::not_found || end_requested) {
        close_launch_files();
        menu_done = false;
        term::show_macro_line("Door " + std::to_string(door_choice) +
                              " not found, Please Reenter your request...");
        term::press_enter();
        return;
    }
    if (found == door_check::needs_security) {
        menu_done = false;
        term::show_macro_line("Insufficent security to open door .... ");
        term::press_enter();
        if (!visit::local_argument) log("Insufficent security to open DOOR (" + door_batch.str() + ") ");
        return;
    }
    if (found == door_check::needs_time) {
        menu_done = false;
        term::show_macro_line("Insufficent time to open door .... ");
        term::press_enter();
        if (!visit::local_argument) {
            log("Insufficent time to open DOOR (" + door_batch.str() + ") ");
            log("  Minutes Left        = " + std::to_string(minutes_left()));
            log("  Time needed fo Door = " + door_minutes.str());
        }
        return;
    }
    if (visit::io_status != 0) {
        close_launch_files();
        return;
    }
    copy_door();
}

door_check find_door() {
    door_batch.clear();
    door_minutes.clear();
    door_security.clear();
    visit::local_argument = platform::arg(3) == "LOCAL";
    if (end_requested) return door_check::not_found;

    support::text_file list;
    support::assign_text(list, door_list);
    visit::io_status = static_cast<std::int16_t>(support::reset_text_plain(list));
    if (visit::io_status != 0) return door_check::not_found;
    support::pstr<255> line;
    int read = 0;
    do {  // an empty file counts as one empty line
        line = support::text_eof(list) ? std::string() : support::read_line(list);
        ++read;
    } while (read < door_choice && !support::text_eof(list) && !end_requested);
    support::close_text(list);
    if (end_requested || read < door_choice) return door_check::not_found;

    door_batch = term::next_word(line);
    door_minutes = term::next_word(line);
    door_security = term::next_word(line);
    if (door_minutes.empty()) door_minutes = "0";
    if (door_security.empty()) door_security = std::to_string(user.security);

    if (user.security < door_requirement(door_security)) return door_check::needs_security;
    if (minutes_left() < door_requirement(door_minutes)) return door_check::needs_time;
    if (end_requested) return door_check::not_found;

    visit::io_status = static_cast<std::int16_t>(support::raw_reset(door_batch, door_handle));
    if (visit::io_status != 0) return door_check::not_found;
    support::check_io(support::raw_rewrite_whole(host_batch, host_handle));
    support::raw_copy_permissions(door_handle, host_handle);
    term::show_macro_line("Opening door " + door_batch.str() + ", Please wait .... ");
    if (!visit::local_argument) log("Opened DOOR (" + door_batch.str() + ") at " + support::sys_time());
    return door_check::opened;
}

}  // namespace menu
