/*
 * Turns PCBOARD.DAT into the program's settings in one pass and builds the file names that depend
 * on them. A table pairs line numbers with variables, which are filled through the one open file
 * of config_reader. Lines the file does not reach leave most variables untouched, so the reset has
 * to run before the read for the defaults to hold. The door names come last, as they use the
 * archive extension, the network flag and the node name.
 */
#include "caller/pcboard_dat.h"

#include <algorithm>

#include "caller/caller_state.h"
#include "caller/config_reader.h"
#include "platform/os/process.h"
#include "support/capture.h"
#include "support/dos_files.h"
#include "support/fatal.h"
#include "support/paths.h"
#include "support/standard_output.h"

namespace caller {

// Clears network and node_name too, so it has to run before a drop-file reader sets them.
void reset_pcboard_settings() {
    for (saved_text* t :
         {&sysop_name, &users_file, &caller_log, &file_security_file, &node_status_file,
          &closing_file, &modem_off_hook, &node_name, &board_name})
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
    strip_bit7 = false;
    color_number_table = {"0",      "0;1;31", "0;1;32", "0;1;33", "0;1;34",
                          "0;1;35", "0;1;36", "0;1;37", "0"};
    scratch_dir.clear();
    resource_dir.clear();
    mail_dir.clear();
    scratch_name.clear();
    mail_name.clear();
    resource_name.clear();
}

namespace {

// PCBOARD.DAT's lines, in the order they are read; lines not listed are skipped.
enum class dat_kind { saved, flag, number, port, version, raw, text, colour_value, colour_bright };
// The kind decides what target is cast to, unchecked by the compiler: saved needs a saved_text,
// flag a bool, number an int16_t, raw a pstr<4>, text a pstr<7>. The other kinds take no target.
struct dat_line {
    int line;
    dat_kind kind;
    void* target;
    int width;
};

// Both parts wait here until the pass is over, since they are checked and joined together.
support::pstr<10> colour_value;
support::pstr<4> colour_bright;

// A part of an ANSI colour sequence: digits and ';' only, so that nothing else of a
// garbled file reaches the caller inside an escape sequence.
bool colour_part(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789;") == std::string_view::npos;
}

}  // namespace

std::string users_file_name(std::uint16_t code) {
    std::string name = support::rtrim(support::saved_or_empty(users_file));
    // Without the cast, bytes of 128 and more would be negative where char is signed, and count as
    // control characters.
    bool garbled = std::any_of(name.begin(), name.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 32; });
    if (name.empty() || garbled) {
        support::current_file_name = support::path_join(system_dir, "PCBOARD.DAT") + " line 29";
        support::cant_open(code);
    }
    return name;
}

void read_pcboard_dat() {
    // Entries must stay in ascending line order: the pass compares only the next one, so an entry
    // out of place would never match and would block those after it.
    const dat_line lines[] = {
        {1, dat_kind::version, nullptr, 255},
        {2, dat_kind::saved, &sysop_name, 0},
        {5, dat_kind::flag, &local_graphics, 0},
        {29, dat_kind::saved, &users_file, 0},
        {30, dat_kind::saved, &caller_log, 0},
        {33, dat_kind::saved, &file_security_file, 0},
        {41, dat_kind::saved, &node_status_file, 0},
        {47, dat_kind::saved, &closing_file, 0},
        {52, dat_kind::port, nullptr, 255},
        {56, dat_kind::saved, &modem_off_hook, 0},
        {57, dat_kind::flag, &ignore_cts, 0},
        {61, dat_kind::flag, &off_hook_at_exit, 0},
        {71, dat_kind::flag, &pass_all_chars, 0},
        {78, dat_kind::flag, &mark_sysop_exit, 0},
        {81, dat_kind::flag, &check_expiry, 0},
        {89, dat_kind::number, &keyboard_timeout, 0},
        {90, dat_kind::flag, &network, 0},
        {91, dat_kind::saved, &node_name, 0},
        {93, dat_kind::number, &node_poll_seconds, 0},
        {94, dat_kind::saved, &board_name, 0},
        {96, dat_kind::raw, &archive_ext, 4},
        {97, dat_kind::saved, &fkey_text[0], 0},
        {98, dat_kind::saved, &fkey_text[1], 0},
        {99, dat_kind::saved, &fkey_text[2], 0},
        {100, dat_kind::saved, &fkey_text[3], 0},
        {101, dat_kind::saved, &fkey_text[4], 0},
        {102, dat_kind::saved, &fkey_text[5], 0},
        {103, dat_kind::saved, &fkey_text[6], 0},
        {104, dat_kind::saved, &fkey_text[7], 0},
        {105, dat_kind::saved, &fkey_text[8], 0},
        {106, dat_kind::saved, &fkey_text[9], 0},
        {110, dat_kind::colour_value, nullptr, 10},
        {111, dat_kind::colour_bright, nullptr, 4},
        {112, dat_kind::flag, &event_enabled, 0},
        {113, dat_kind::text, &event_start, 7},
        {114, dat_kind::number, &event_lead, 0},
        {116, dat_kind::flag, &event_no_reduction, 0},
        {119, dat_kind::number, &printer_port, 0},
    };
    constexpr int last_line = 150;

    openfile(support::path_join(system_dir, "PCBOARD.DAT"));
    if (!config_open_ok) support::cant_open(108);
    max_conference = 0;
    colour_value.clear();
    colour_bright.clear();
    strip_bit7 = false;
    color_number_table = {"0",      "0;1;31", "0;1;32", "0;1;33", "0;1;34",
                          "0;1;35", "0;1;36", "0;1;37", "0"};
    std::size_t next = 0;
    // A file that ends early leaves the settings it does not reach at their defaults.
    for (int n = 1; n <= last_line && !config_eof(); ++n) {
        // The size test comes first, so lines[next] is not touched once the table is used up. Each
        // pass consumes exactly one line of the file, which keeps n in step with it.
        if (next == std::size(lines) || lines[next].line != n) {
            skip_line();
            continue;
        }
        const dat_line& l = lines[next++];
        switch (l.kind) {
            case dat_kind::saved: read_saved(*static_cast<saved_text*>(l.target)); break;
            case dat_kind::flag: *static_cast<bool*>(l.target) = read_flag(); break;
            case dat_kind::number: *static_cast<std::int16_t*>(l.target) = read_number(); break;
            case dat_kind::raw:
                *static_cast<support::pstr<4>*>(l.target) = read_raw(l.width);
                break;
            case dat_kind::text:
                *static_cast<support::pstr<7>*>(l.target) = read_text(l.width);
                break;
            case dat_kind::colour_value: colour_value = read_raw(l.width); break;
            case dat_kind::colour_bright: colour_bright = read_raw(l.width); break;
            case dat_kind::version: {
                std::string v = read_text(l.width);
                // Compares characters 21 and 22. The min keeps substr from throwing on a shorter
                // line, which then gives an empty string and the warning.
                if (v.substr(std::min<std::size_t>(20, v.size()), 2) != "14")
                    support::standard_output_line(
                        "Warning: not tested with this version of PCBoard!");
                break;
            }
            case dat_kind::port: {
                std::string v = read_text(l.width);
                // The fourth character is the port: "COM2" gives 2, while "NONE" and a line of
                // fewer than four characters give 0.
                char c = v.size() >= 4 ? v[3] : '0';
                com_port = static_cast<std::int16_t>(c == 'E' ? 0 : c - '0');
                break;
            }
        }
    }
    // A bright part of "1" gains a leading reset, so with "33" entry 0 becomes "0;1;33". If either
    // part fails the check, entry 0 stays "0".
    if (colour_bright == "1") colour_bright = "0;1";
    if (colour_part(colour_bright) && colour_part(colour_value))
        color_number_table[0] = colour_bright.str() + ";" + colour_value.str();
    support::standard_output("\x1b[" + color_number_table[0].str() + "m");
    closefile();
    if (network) support::appendstr(caller_log, support::saved_or_empty(node_name));
    // This comes from PCBOARD.SYS, so pcbsys must be loaded before this function runs.
    strip_bit7 = pcbsys.graphics_mode == '7';
}

// Needs the user record: file number 12 with the default extension gives names made of the
// directory, "12" and ".ZIP".
void build_door_names() {
    std::string number = std::to_string(user.file_number);
    scratch_name = support::path_concat(scratch_dir, number, archive_ext);
    resource_name = support::path_join(resource_dir, "$DOOR.RES");
    mail_name = support::path_concat(mail_dir, number, archive_ext);
    support::capture_path = platform::get_env("CAPFILE");
    // CAPFILE wins when set. Otherwise node 3 of a network gets DEBUG3.OUT, apart from the other
    // nodes' files, and a single board DEBUG.OUT.
    if (support::capture_path.empty()) {
        std::string name = "DEBUG";
        if (network) name += support::saved_or_empty(node_name);
        support::capture_path = name + ".OUT";
    }
}

}  // namespace caller
