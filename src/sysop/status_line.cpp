#include "sysop/status_line.h"

#include <algorithm>
#include <string>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "comm/carrier.h"
#include "display/macros.h"
#include "platform/console/console.h"
#include "platform/os/clock.h"
#include "platform/pc/pc_screen.h"
#include "support/capture.h"
#include "support/dates.h"
#include "support/numbers.h"
#include "support/standard_output.h"
#include "term/hooks.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace sysop {

namespace {

using caller::pcbsys;
using caller::user;

// No status text passes this column: a long or damaged value must neither wrap into the
// next row nor, on the last row, scroll the whole screen.
constexpr int last_status_column = 79;
constexpr int normal_right_end = 67;  // program_name ends just before it
constexpr int activity_column = 66;
constexpr int conferences_per_page = 70;

template <std::size_t N>
std::string as_stored(const caller::field<N>& f) {
    return std::string(f.data(), N);
}

// Straight onto the screen, past the ANSI interpreter, which may be in the middle of a
// sequence of the caller's output; the four bytes the screen acts on show as blanks.
void put(std::string_view text) {
    int room = last_status_column + 1 - term::where_x();
    if (room <= 0) return;
    std::string shown(text.substr(0, static_cast<std::size_t>(room)));
    for (char& c : shown)
        if (c == '\a' || c == '\b' || c == '\n' || c == '\r') c = ' ';
    platform::screen_write(shown);
}

void put(char c) { put(std::string_view(&c, 1)); }

// Left of column c blanks fill up to it; right of it, later text overwrites from c on.
void move_to_column(int c) {
    int x = term::where_x();
    if (x > c)
        term::goto_xy(c, term::where_y());
    else
        put(std::string(static_cast<std::size_t>(c - x), ' '));
}

void line_end() { term::goto_xy(1, term::text_rows + 2); }

void node_start() {
    if (!caller::network) {
        put(' ');
        return;
    }
    term::color_normal();
    put(support::saved_or_empty(caller::node_name));
    put(' ');
    term::color_reverse();
}

std::string caller_figures() {
    return " (" + support::yymmdd_to_date(as_stored(user.last_date_on), '-') +
           ")  #On=" + support::word_text(user.times_on) + "  Sec" +
           support::int_text(caller::current_conference) + "=" +
           support::int_text(caller::security_level) + "  Up=" + support::word_text(user.uploads) +
           "/" + support::kbytes_text(user.total_up_bytes) +
           "  Dn=" + support::word_text(user.downloads) + "/" +
           support::kbytes_text(user.total_down_bytes);
}

std::string flags_part() {
    std::string s = "  (";
    if (caller::flag_on(pcbsys.printer_flag)) s += 'P';
    if (caller::flag_on(pcbsys.page_bell_flag)) s += 'B';
    if (caller::flag_on(pcbsys.caller_alarm_flag)) s += 'A';
    s += ')';
    if (term::printer_echo) s += 'P';
    if (support::capture_open) s += 'F';
    return s;
}

void draw_normal() {
    node_start();
    std::string left = "(" + caller::baud_text.str();
    if (pcbsys.error_corrected_flag[0] == '-') left += 'E';
    put(left + ") " + caller::caller_name.str() + " - " + as_stored(user.city));
    move_to_column(normal_right_end - static_cast<int>(caller::program_name.size()));
    put(caller::program_name.str() + " " + as_stored(pcbsys.logon_time));
    term::color_reverse_blink();
    put(pcbsys.sysop_flag);
    term::color_reverse();
    put(support::sys_time() + " ");
    line_end();

    put((caller::security_level > 0 ? caller_figures() : std::string()) + flags_part());
    move_to_column(activity_column);
    put(caller::activity_code);
    put(" (Home)=Help ");
}

void draw_help() {
    put("  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   ");
    put("\x18\x19=+/-5min  v");  // the up and down arrows of the PC character set
    put(kit_short_version);
    move_to_column(last_status_column);
    line_end();
    put("  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat ");
}

char digit(int v) { return static_cast<char>('0' + v % 10); }

void draw_conferences() {
    if (status_form == conference_form && area_base + conferences_per_page < caller::max_conference)
        area_base = static_cast<std::int16_t>(area_base + conferences_per_page);
    else
        area_base = 0;
    node_start();
    // Six blanks lead the marks, so that the hundreds digit of the first one has a place.
    constexpr std::size_t lead = 6;
    std::string ruler(lead + conferences_per_page, ' ');
    std::string areas = " Areas: ";
    for (int i = 0; i < conferences_per_page; ++i) {
        const int n = area_base + i;
        const std::size_t at = lead + static_cast<std::size_t>(i);
        const bool on_board = n <= caller::max_conference;
        if (n == 0) {
            ruler[at] = 'M';
        } else if (!on_board) {
            ruler[at] = ' ';
        } else if (n % 10 == 0) {
            ruler[at] = digit(n / 10);
            if (n >= 100) ruler[at - 1] = digit(n / 100);
        } else {
            ruler[at] = '.';
        }
        areas +=
            on_board && display::conference_member(static_cast<std::int16_t>(n)) ? digit(i) : ' ';
    }
    put(ruler);
    move_to_column(last_status_column);
    line_end();
    put(areas);
    move_to_column(last_status_column);
}

void draw_caller() {
    node_start();
    std::string password = as_stored(user.password);
    for (char& c : password)
        if (static_cast<unsigned char>(c) > ' ') c = '*';
    put(" " + as_stored(user.data_phone) + " /  " + as_stored(user.home_phone) +
        "  E/D: " + as_stored(user.expiry_date) + "  P/W: " + password);
    move_to_column(last_status_column);
    line_end();
    put("  C1: " + as_stored(user.comment) + "   C2: " + as_stored(user.sysop_comment));
    move_to_column(last_status_column);
}

}  // namespace

void init_status_line() {
    status_form = normal_form;
    area_base = 0;
    status_form_drawn_ms = 0;
    term::status_rows_hook = [](bool due) {
        const bool stands = status_form != normal_form &&
                            platform::monotonic_ms() - status_form_drawn_ms < status_form_stays_ms;
        if (!stands && (due || status_form != normal_form)) draw_status_line(normal_form);
    };
    term::status_form_ends_hook = []() -> std::int64_t {
        return status_form == normal_form ? -1 : status_form_drawn_ms + status_form_stays_ms;
    };
}

void draw_status_line(status_form_kind form) {
    // The attribute is kept here rather than by save_attr, whose slot belongs to the
    // colour codes of a display file that may be running.
    const std::uint8_t attr = term::text_attr();
    comm::carrier_check();
    int x = term::where_x();
    int y = std::min<int>(term::where_y(), term::text_rows);
    term::full_window();
    term::goto_xy(1, term::text_rows + 1);
    term::color_reverse();
    const bool display_on = caller::flag_on(pcbsys.display_flag);
    if (!display_on) {
        term::color_normal();
        term::clear_screen();
        x = y = 1;
    } else {
        switch (form) {
            case help_form: draw_help(); break;
            case conference_form: draw_conferences(); break;
            case caller_form: draw_caller(); break;
            default: draw_normal(); break;
        }
    }
    term::window_rows(term::text_rows);
    term::goto_xy(x, y);
    if (!display_on) term::hide_cursor();
    if (form != normal_form) status_form_drawn_ms = platform::monotonic_ms();
    status_form = form;
    term::set_text_attr(attr);
    platform::console_update();
}

void install_status_line() {
    // Text already in the status rows scrolls up out of them.
    if (term::where_y() > term::text_rows) support::standard_output("\r\n\r\n");
    term::window_rows(term::text_rows);
    term::goto_xy(1, term::text_rows);
    draw_status_line(normal_form);
}

void remove_status_line() {
    term::full_window();
    for (int row : {term::text_rows + 2, term::text_rows + 1}) {
        term::goto_xy(1, row);
        term::clear_eol();
    }
    term::goto_xy(1, term::text_rows);
}

}  // namespace sysop
