#include "sysop/function_keys.h"

#include <string>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "display/display_file.h"
#include "platform/console/console.h"
#include "platform/os/process.h"
#include "platform/pc/scan_codes.h"
#include "support/capture.h"
#include "support/dos_files.h"
#include "support/dos_memory.h"
#include "support/standard_output.h"
#include "support/text_file.h"
#include "sysop/chat.h"
#include "sysop/dos_shell.h"
#include "sysop/node_status.h"
#include "sysop/status_line.h"
#include "term/hooks.h"
#include "term/key_input.h"
#include "term/local_screen.h"
#include "term/output.h"
#include "term/prompts.h"
#include "term/visit_warnings.h"

namespace sysop {

namespace {

using caller::pcbsys;
namespace scan = platform::scan;

constexpr std::size_t typed_text_limit = 128;

void toggle_flag_field(caller::flag_field& field) {
    field = caller::flag_on(field) ? caller::flag_field{' ', '0'} : caller::flag_field{'-', '1'};
}

void toggle_char_field(char& field, char c) { field = field == c ? ' ' : c; }

void disconnect() {
    term::show_and_log("Automatic Disconnect Completed!", false);
    display::show_display_file("WIKDUMP");
    caller::end_requested = true;
}

void chat() {
    sysop_chat();
    term::cancel_display();
}

// Below five minutes a key takes one minute, so that it never ends the visit at once.
void take_time() { caller::add_time_credit(pcbsys.minutes_left < 5 ? -60 : -300); }

// This build has no overlay manager and no 16-bit stack: their four figures and the stack
// position are 0.
void memory_report() {
    support::standard_output_line("[A" + std::to_string(support::dos_maxavail()) +
                                  "/B0/R0/T0/L0]0/" + std::to_string(platform::heap_max_avail()));
}

void toggle_capture() {
    if (support::capture_open)
        support::close_capture();
    else
        support::open_capture();
}

// A list shown interrupts what was there, which is then drawn again; no list, no redraw.
void node_list() {
    if (node_status_list()) term::cancel_display();
}

void toggle_printer_echo() {
    term::printer_echo = !term::printer_echo;
    if (!term::printer_echo) return;
    caller::graphics_on = false;
    pcbsys.graphics_mode = 'N';
}

// The display off and on is also how the sysop has a garbled terminal drawn anew.
void toggle_display() {
    toggle_flag_field(pcbsys.display_flag);
    platform::console_repaint();
}

// Entry n (1 to 10) of the sysop's texts, typed ahead of everything else.
void type_text(int n) {
    const support::saved_text& text = caller::fkey_text[static_cast<std::size_t>(n - 1)];
    if (!text) return;
    term::local_keys = std::string_view(*text + "\r").substr(0, typed_text_limit);
}

struct key_action {
    std::uint8_t scan;
    void (*act)();
};

constexpr key_action key_actions[] = {
    {scan::f2, lock_out},
    {scan::f3, [] { toggle_flag_field(pcbsys.printer_flag); }},
    {scan::f4, [] { toggle_flag_field(pcbsys.page_bell_flag); }},
    {scan::f5, dos_shell},
    {scan::f7, [] { toggle_flag_field(pcbsys.caller_alarm_flag); }},
    {scan::f8, disconnect},
    {scan::f9, toggle_display},
    {scan::f10, chat},
    {scan::up, [] { caller::add_time_credit(300); }},
    {scan::down, take_time},
    {scan::alt('B'), memory_report},
    {scan::alt('F'), toggle_capture},
    {scan::alt('I'), toggle_input_file},
    {scan::alt('M'), node_list},
    {scan::alt('N'), [] { toggle_char_field(pcbsys.sysop_flag, 'N'); }},
    {scan::alt('X'), [] { toggle_char_field(pcbsys.sysop_flag, 'X'); }},
    {scan::alt('P'), toggle_printer_echo},
};

struct key_form {
    std::uint8_t scan;
    status_form_kind form;
};

// Every other key leaves the normal form.
constexpr key_form key_forms[] = {
    {scan::home, help_form},
    {scan::pg_up, conference_form},
    {scan::pg_dn, caller_form},
};

status_form_kind form_after(std::uint8_t scan) {
    for (const key_form& k : key_forms)
        if (k.scan == scan) return k.form;
    return normal_form;
}

}  // namespace

void init_function_keys() { term::sysop_key_hook = sysop_key; }

void sysop_key(std::uint8_t scan) {
    term::count_input_error(0);  // the caller's run of invalid answers starts again
    if (scan >= scan::shift_f1 && scan <= scan::shift_f10) {
        type_text(scan - scan::shift_f1 + 1);
    } else {
        for (const key_action& k : key_actions)
            if (k.scan == scan) {
                k.act();
                break;
            }
    }
    draw_status_line(form_after(scan));
}

void lock_out() {
    if (caller::local_mode) return;
    caller::user.security = 0;
    term::show_and_log("Automatic Lock-Out completed!", true);
    caller::end_requested = true;
}

void toggle_input_file() {
    if (term::input_file_active) {
        support::close_text(term::input_file);
        term::input_file_active = false;
        return;
    }
    term::new_line();
    term::prompt_and_read("Input from what file:", "(Enter)=none? ");
    if (caller::input_line.empty()) return;
    // A name that does not exist, or a file that does not open, is ignored quietly.
    if (support::dos_exists(caller::input_line)) {
        support::assign_text(term::input_file, caller::input_line);
        term::input_file_active = support::reset_text(term::input_file) == 0;
    }
    caller::input_line.clear();
}

}  // namespace sysop
