#include "menu/run_doors.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "caller/caller_state.h"
#include "caller/time_accounting.h"
#include "display/display_file.h"
#include "menu/door_log.h"
#include "menu/door_menu.h"
#include "menu/menu_config.h"
#include "menu/startup.h"
#include "platform/dos/dos_names.h"
#include "platform/os/checked_number.h"
#include "platform/os/door_program.h"
#include "platform/os/end_signals.h"
#include "platform/os/process.h"
#include "support/dates.h"
#include "support/dos_files.h"
#include "sysop/sysop_terminals.h"
#include "term/door_relay.h"
#include "term/key_input.h"
#include "visit/door_drop_file.h"
#include "visit/drop_file_steps.h"
#include "visit/toolkit_start.h"
#include "visit/visit_end.h"
#include "visit/visit_start.h"

namespace menu {

namespace {

constexpr int minutes_a_day = 1440;
constexpr std::string_view charset_setting = "PORTICO_DOOR_CHARSET";

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// PORTICO_DOOR_CHARSET=utf8 among the words after the door's level, else in the
// environment; any other value, or none, is CP437.
term::door_charset door_charset() {
    const std::string words = lower(door_words.view());
    const std::string setting = lower(charset_setting) + "=";
    std::string value = lower(platform::get_env(charset_setting));
    for (std::size_t at = words.find(setting); at != std::string::npos;
         at = words.find(setting, at + 1)) {
        if (at > 0 && static_cast<unsigned char>(words[at - 1]) > ' ') continue;
        const std::size_t from = at + setting.size();
        std::size_t to = from;
        while (to < words.size() && static_cast<unsigned char>(words[to]) > ' ' &&
               words[to] != ';' && words[to] != ',')
            ++to;
        value = words.substr(from, to - from);
    }
    return value == "utf8" ? term::door_charset::utf8 : term::door_charset::cp437;
}

// The kind of drop file the door wants, when a word after its level names one.
std::optional<visit::drop_file_kind> wanted_kind() {
    support::pstr<255> words = door_words;
    while (!words.empty())
        if (auto kind = visit::door_drop_kind(term::next_word(words))) return kind;
    return std::nullopt;
}

// The door's own drop files, while it runs, in the node's directory: the copy of the
// host's kind that is read back after the door, and the file of another kind that the
// door asked for. Empty paths: none made.
struct drop_copy {
    std::string dir, path, other;
};

void remove_copies(const drop_copy& copy) {
    for (const std::string& f : {copy.path, copy.other})
        if (!f.empty()) support::dos_delete(f);
    if (!copy.dir.empty()) platform::remove_door_directory(copy.dir);
}

// The drop file the door is given: one of the kind it asks for, else of the host's, in
// the node's directory in the board, with the values of now; PCBoard's own files are
// written back now. Otherwise (no directory to be had, a file that could not be written)
// the host's file as it is.
std::string give_drop_file(drop_copy& copy) {
    const std::string_view title = visit::drop_file_title(visit::drop_kind);
    const std::optional<visit::drop_file_kind> wanted = wanted_kind();
    const bool other = wanted && *wanted != visit::drop_kind;
    if (title.empty()) visit::write_back_caller();
    if (title.empty() && !other) return dropfile_path();
    copy.dir = platform::current_directory() + "/node" + sysop::node_label;
    const std::string refused = platform::door_directory(copy.dir);
    if (!refused.empty()) {
        sysop::log_terminal_note("Door's drop file not made: " + refused);
        copy = {};
        return dropfile_path();
    }
    if (!title.empty()) {
        copy.path = copy.dir + "/" + std::string(title);
        if (!visit::write_drop_copy(copy.path)) copy.path.clear();
    }
    if (other) {
        copy.other = copy.dir + "/" + std::string(visit::drop_file_title(*wanted));
        if (!visit::write_drop_file_of(*wanted, copy.other)) copy.other.clear();
    }
    if (!copy.other.empty()) return copy.other;
    if (!copy.path.empty()) return copy.path;
    remove_copies(copy);
    copy = {};
    return dropfile_path();
}

// The door's terminal is its line, in the character set it speaks; a door built on the
// toolkit finds no other line and no console of the sysop's.
std::vector<std::string> door_environment(const std::string& dropfile, term::door_charset charset) {
    return {
        "PORTICO_DROPFILE=" + dropfile, "COMLINK=stdio",
        std::string("PORTICO_CHARSET=") + (charset == term::door_charset::utf8 ? "utf8" : "cp437"),
        "LOCALCON=none"};
}

// What happened to the visit while the door ran, which the drop file the door left does
// not say: the visit was to end, the sysop locked the caller out or gave or took time.
struct sysop_changes {
    bool was_ending = false;
    bool locked_out = false;
    int credit_added = 0;
};

// The next visit of the same caller, with the drop file as the door left it. Drop files
// other than PCBoard's give the minutes left as they were written for the door: unless
// the door wrote minutes of its own, those it used are taken off. PCBOARD.SYS gives the
// logon time, which counts them by itself. A visit that was to end while the door ran
// (the time, the keyboard, the sysop) ends now, with what the door left written back, and
// what the sysop did meanwhile holds.
void visit_again(int door_minutes, std::int16_t minutes_given, const sysop_changes& sysop) {
    init_visit_modules();
    // A hang-up while the door ran is noticed once the caller is read again, so that the
    // visit ends with what the door left, written back.
    const int hung_up = platform::set_end_signal_aside();
    start_visit();
    platform::note_end_signal_again(hung_up);
    if (sysop.locked_out) {
        caller::user.security = 0;
        caller::security_level = 0;
    }
    if (sysop.was_ending) caller::end_requested = true;
    // The door's own minutes are those it wrote, or else those of the time it took.
    if (visit::drop_kind != visit::drop_file_kind::pcboard &&
        caller::minutes_left() == minutes_given)
        caller::pcbsys.time_allowed =
            static_cast<std::int16_t>(caller::pcbsys.time_allowed - door_minutes);
    caller::pcbsys.credit_minutes = platform::saturated<std::int16_t>(
        std::int32_t{caller::pcbsys.credit_minutes} + sysop.credit_added);
}

// The door the menu opened, run here on a terminal the program relays, and the caller
// read again from what it left.
void run_opened_door() {
    const std::string name = door_batch.str();
    drop_copy copy;
    const std::string dropfile = give_drop_file(copy);
    const std::int16_t door_began = support::minutes_now();
    const std::int16_t minutes_given = caller::minutes_left_for_host();
    const bool could_lock_out = caller::user.security != 0;
    const std::int16_t credit_before = caller::pcbsys.credit_minutes;
    const term::door_charset charset = door_charset();
    const platform::door_outcome outcome =
        term::relay_door(platform::map_dos_name(host_batch).path, name,
                         door_environment(dropfile, charset), charset);
    support::dos_delete(host_batch);
    const int door_minutes = (support::minutes_now() - door_began + minutes_a_day) % minutes_a_day;
    if (!visit::local_argument) log_door_end(name, outcome, door_minutes);
    const sysop_changes sysop{caller::end_requested, could_lock_out && caller::user.security == 0,
                              caller::pcbsys.credit_minutes - credit_before};
    visit::close_visit();
    visit::drop_copy_name = copy.path;
    visit_again(door_minutes, minutes_given, sysop);
    visit::drop_copy_name.clear();
    remove_copies(copy);
}

}  // namespace

std::string dropfile_path() {
    const platform::host_name mapped = platform::map_dos_name(platform::arg(2));
    if (!mapped.path.empty() && mapped.path.front() == '/') return mapped.path;
    return platform::current_directory() + "/" + mapped.path;
}

void run_doors() {
    doors_run_here = true;
    start_visit();
    support::dos_delete(host_batch);
    check_board();
    sysop::serve_sysop_terminals();  // once: a sysop's terminal stays on through the doors
    if (!caller::end_requested) show_title();
    while (true) {
        if (!caller::end_requested) menu_loop();
        if (!caller::end_requested) display::show_display_file(closing_display);
        if (caller::end_requested || !door_opened) visit::shutdown(exit_code());
        run_opened_door();
    }
}

}  // namespace menu
