#include "menu/door_menu.h"

#include <limits>
#include <optional>
#include <vector>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "display/display_file.h"
#include "menu/door_log.h"
#include "menu/menu_config.h"
#include "menu/startup.h"
#include "platform/dos/dos_files.h"
#include "platform/line/host_note.h"
#include "platform/os/process.h"
#include "support/dates.h"
#include "support/dos_files.h"
#include "support/file_reports.h"
#include "support/numbers.h"
#include "support/raw_file.h"
#include "support/runtime_error.h"
#include "support/standard_output.h"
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

void close_launch_files() {
    if (door_handle >= 0) support::raw_close(door_handle);
    if (host_handle >= 0) support::raw_close(host_handle);
    door_handle = host_handle = -1;
}

// The file a copy failed on and why, for the sysop's console and whoever started the
// program; the caller is told only that the door did not open.
void report_copy_failure(std::string_view file, std::string_view reason) {
    const std::string report = support::file_report(file, reason);
    support::standard_output_line(report);
    platform::note_for_host(report);
}

// The copy of the door's batch file into the host's, whole or not at all: a read error of
// the door's file, a short write (a full disk) or a replacement that cannot take the old
// file's place leaves the host's file as it was, and the door is not opened. True when
// the whole file was copied.
bool copy_door() {
    std::vector<char> buffer(copy_block);
    bool whole = true;
    while (!end_requested && whole) {
        int got = support::raw_read(door_handle, buffer.data(), copy_block);
        if (got == 0) break;
        if (got < 0) {
            report_copy_failure(door_batch, "read error");
            whole = false;
        } else if (support::raw_write(host_handle, buffer.data(), static_cast<std::uint16_t>(got)) <
                   got) {
            report_copy_failure(host_batch, "not written whole (disk full)");
            whole = false;
        }
    }
    int host = host_handle;
    host_handle = -1;
    const bool finish = whole && !end_requested;
    const bool copied = support::raw_finish(host, finish) == 0;
    if (finish && !copied) report_copy_failure(host_batch, "not replaced");
    if (!copied && !end_requested) {
        menu_done = false;
        term::show_macro_line("Error Opening door, Reenter your request!!");
    }
    close_launch_files();
    return copied && !end_requested;
}

// A word's digits as a number, 0 when it has none; none when they make more than 32 bits.
std::optional<std::int32_t> word_number(std::string_view word) {
    if (!support::has_digits(word)) return 0;
    return support::digits_number(word);
}

// The first number in the caller's line chooses the door: "3" and "DOOR 3" (a word the
// translation table may give) choose door 3, "1 2" door 1, "12" door 12.
std::string_view first_number(std::string_view line) {
    constexpr std::string_view digits = "0123456789";
    const std::size_t from = line.find_first_of(digits);
    if (from == std::string_view::npos) return {};
    return line.substr(from, line.find_first_not_of(digits, from) - from);
}

// A number of the door list: its digits, 0 when it has none; one too big for 32 bits is
// the largest, so that a door the sysop shut stays shut, and the caller log says which
// line of the list holds it.
std::int32_t door_need(std::string_view word) {
    std::optional<std::int32_t> n = word_number(word);
    if (n) return *n;
    if (!visit::local_argument)
        log("Number out of range in line " + std::to_string(door_choice) + " of " +
            door_list.str());
    return std::numeric_limits<std::int32_t>::max();
}

// Only a regular file of a batch file's size is copied: a device would never end, a FIFO
// would block the open. Anything else is a door that cannot be opened.
bool usable_door_batch() {
    std::int64_t size = platform::regular_file_size(door_batch);
    if (size >= 0 && size <= door_batch_limit) return true;
    if (!visit::local_argument && support::dos_exists(door_batch))
        log("Can't open DOOR (" + door_batch.str() +
            "): " + (size < 0 ? "not a regular file" : "larger than 4 MiB"));
    return false;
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
            door_choice = word_number(first_number(input_line))
                              .value_or(std::numeric_limits<std::int32_t>::max());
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
    door_opened = false;
    door_check found = find_door();
    if (found == door_check::not_found || end_requested) {
        close_launch_files();
        menu_done = false;
        if (doors_run_here && !door_batch.empty() && !visit::local_argument)
            log_door_end(door_batch, {platform::door_end::not_found, 0}, 0);
        term::show_macro_line("Door " + std::to_string(door_choice) +
                              " not found, Please Reenter your request...");
        term::press_enter();
        return;
    }
    if (found == door_check::needs_security) {
        menu_done = false;
        term::show_macro_line("Insufficent security to open door .... ");
        term::press_enter();
        if (!visit::local_argument)
            log("Insufficent security to open DOOR (" + door_batch.str() + ") ");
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
    door_opened = copy_door();
    if (door_opened && !visit::local_argument)
        log("Opened DOOR (" + door_batch.str() + ") at " + support::sys_time());
}

door_check find_door() {
    door_batch.clear();
    door_minutes.clear();
    door_security.clear();
    door_words.clear();
    visit::local_argument = platform::arg(3) == "LOCAL";
    if (end_requested) return door_check::not_found;

    support::text_file list;
    support::assign_text(list, door_list);
    visit::io_status = static_cast<std::int16_t>(support::reset_text_plain(list));
    if (visit::io_status != 0) {
        if (support::note_unusual_file(door_list, "Door list not read") && !visit::local_argument)
            log("Door list not read, not a regular file: " + door_list.str());
        return door_check::not_found;
    }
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
    door_words = line;
    if (door_minutes.empty()) door_minutes = "0";
    if (door_security.empty()) door_security = std::to_string(user.security);

    const std::int32_t security_needed = door_need(door_security);
    const std::int32_t minutes_needed = door_need(door_minutes);
    if (user.security < security_needed) return door_check::needs_security;
    if (minutes_left() < minutes_needed) return door_check::needs_time;
    if (end_requested || !usable_door_batch()) return door_check::not_found;

    visit::io_status = static_cast<std::int16_t>(support::raw_reset(door_batch, door_handle));
    if (visit::io_status != 0) return door_check::not_found;
    support::check_io(support::raw_rewrite_whole(host_batch, host_handle));
    support::raw_copy_permissions(door_handle, host_handle);
    term::show_macro_line("Opening door " + door_batch.str() + ", Please wait .... ");
    return door_check::opened;
}

}  // namespace menu
