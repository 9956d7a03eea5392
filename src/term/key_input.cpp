#include "term/key_input.h"

#include <algorithm>
#include <optional>
#include <string>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "caller/time_accounting.h"
#include "comm/carrier.h"
#include "comm/uart_driver.h"
#include "platform/console/key_decoder.h"
#include "platform/line/line_charset.h"
#include "platform/line/telnet_codec.h"
#include "platform/os/clock.h"
#include "platform/os/waits.h"
#include "support/dates.h"
#include "support/delays.h"
#include "support/numbers.h"
#include "support/strings.h"
#include "term/caller_keys.h"
#include "term/hooks.h"
#include "term/local_screen.h"
#include "term/output.h"
#include "term/visit_warnings.h"

namespace term {

namespace {

// The next key of the sysop's input file, or -1 when the file has ended (and is closed).
int input_file_key() {
    if (support::text_eof(input_file)) {
        support::close_text(input_file);
        input_file_active = false;
        return -1;
    }
    last_key_remote = false;
    return support::read_char(input_file);
}

// Seconds of the wait at which the status rows are redrawn and the time-out warns.
bool marked_second(std::int32_t elapsed) {
    std::int32_t s = elapsed % 60;
    return s == 2 || s == 30 || s == 55 || s == 58;
}

// Seconds from now until the wait has work: a marked second, the time-out, or the turn of
// the minute as the visit counts it, when the time limit may run out. A wait with nothing
// to do before then sleeps through, so an idle prompt costs a handful of wake-ups a minute.
std::int32_t seconds_to_work(std::int32_t elapsed, std::int16_t limit, std::int32_t now) {
    const std::int32_t minute_turns = 60 - now % 60;
    for (std::int32_t s = 1; s < minute_turns; ++s)
        if (marked_second(elapsed + s) || (limit > 0 && elapsed + s >= limit)) return s;
    return minute_turns;
}

// The caller's next key: bytes taken from the port until they make one. A key sequence
// comes back as no_key, its scan code in last_key_scan.
std::optional<std::uint8_t> remote_key() {
    std::optional<caller_key> key = next_caller_key();
    while (!key && comm::com_ready()) {
        std::uint8_t b = comm::com_receive();
        if (b != lost_key) caller_byte(b);
        key = next_caller_key();
    }
    if (!key) return std::nullopt;
    last_key_scan = key->scan;
    return key->scan ? no_key : key->byte;
}

// The output path waits for a caller who holds XOFF: the time limit and the keyboard
// time-out, counted from the XOFF, still end the visit (no warning beeps: the caller
// would hear them only after the XOFF, all at once). What the visit's end shows goes out
// at once, behind what was held.
void supervise_paused_line() {
    check_time_limit();
    const std::int64_t limit_ms = 60000 * std::int64_t{caller::keyboard_timeout};
    if (!caller::end_requested && limit_ms > 0 &&
        platform::monotonic_ms() - comm::xoff_seen_ms >= limit_ms) {
        comm::pause_transmitter(false);
        keyboard_expired();
    }
}

std::uint8_t wait_for_key() {
    std::int32_t start = support::seconds_now();
    std::int32_t last = 0;
    const std::int16_t limit = static_cast<std::int16_t>(60 * caller::keyboard_timeout);
    while (true) {
        check_time_limit();
        if (caller::end_requested) return lost_key;
        if (local_key_pressed()) {
            last_key_remote = false;
            last_key_ms = platform::monotonic_ms();
            std::uint8_t key = read_local_key();
            if (key == 0) {
                act_on_sysop_key(read_local_key());
                return no_key;
            }
            return key == lost_key ? no_key : key;
        }
        if (line_count >= line_count_aborted) return ctrl_k;
        if (caller::local_mode) {
            comm::carrier_check();  // a local visit ends only when the host says so
            if (caller::end_requested) return lost_key;
        } else {
            last_key_remote = true;
            if (!comm::com_carrier()) {
                comm::carrier_check();
                if (!comm::com_carrier()) return lost_key;
            }
            if (std::optional<std::uint8_t> key = remote_key()) {
                last_key_ms = platform::monotonic_ms();
                return *key;
            }
        }
        std::int32_t now = support::seconds_now();
        std::int32_t elapsed = now - start;
        if (elapsed < 0 || elapsed > 9999) {  // midnight passed, or the clock was set
            elapsed = 0;
            start = now;
        }
        tend_status_rows();  // a form the sysop asked for gives way once its time is up
        if (elapsed == last) {
            std::int64_t deadline =
                platform::second_boundary_after(seconds_to_work(elapsed, limit, now));
            const std::int64_t key_deadline = caller_key_deadline();
            if (key_deadline >= 0)  // the rest of a key, or a lone ESC
                deadline = std::min(deadline, key_deadline);
            if (const std::int64_t form_ends = status_form_ends(); form_ends >= 0)
                deadline = std::min(deadline, form_ends);
            support::give_time_until_due(deadline);
        } else {
            if (idle_second(elapsed, limit)) return lost_key;
            if (marked_second(elapsed) && elapsed >= 55 && chat_active)
                start = now;  // no time-out in chat
        }
        last = elapsed;
    }
}

// The line being edited as the caller's terminal and the local screen show it: from the
// column where it began, a character a cell, and a new row before a character that would
// fall beyond column 79, so that no terminal wraps by itself and every cell is known.
struct edited_line {
    support::pstr<255>& buffer;
    const int max_len;
    const bool echo;
    std::size_t pos = 0;   // the cursor stands before buffer[pos]
    int origin = 1;        // the column of the first character
    int rows = 0;          // rows below the first that the line has reached
    int row = 0, col = 1;  // the cursor; row 0 is the one the line began on
};

struct cell {
    int row, col;
};

constexpr int last_column = 79;  // that a character of the line takes

cell cell_of(const edited_line& e, std::size_t k) {
    const auto on_first = static_cast<std::size_t>(std::max(0, last_column + 1 - e.origin));
    if (k < on_first) return {0, e.origin + static_cast<int>(k)};
    k -= on_first;
    return {1 + static_cast<int>(k / last_column), 1 + static_cast<int>(k % last_column)};
}

// Where the cursor stands before character k: on it, or right of the last one.
cell cursor_cell(const edited_line& e, std::size_t k) {
    if (k < e.buffer.size()) return cell_of(e, k);
    if (k == 0) return {0, e.origin};
    cell c = cell_of(e, k - 1);
    return {c.row, c.col + 1};
}

char shown(const edited_line& e, char c) { return e.echo ? c : '.'; }

std::string csi(int n, char letter) { return "\x1b[" + std::to_string(n) + letter; }

// Whether the caller sees the editor's echo: not while its terminal echoes for itself.
bool echo_to_caller() { return !platform::telnet_peer_echoes; }

// What the editor writes; the cursor moves among it are the editor's own, not a display's.
void show_edit(std::string_view text) {
    const bool moved = cursor_moved;
    while (!text.empty()) {
        std::string_view part = text.substr(0, 255);
        output_text_wire(part, echo_to_caller() ? part : std::string_view());
        text.remove_prefix(part.size());
    }
    cursor_moved = moved;
}

void flush_edit(std::string& out) {
    show_edit(out);
    out.clear();
}

// The cursor onto the next row: a row the line has not reached yet is a new line.
void next_row(edited_line& e, std::string& out) {
    if (e.row == e.rows) {
        flush_edit(out);
        new_line();
        ++e.rows;
    } else {
        out += "\r\n";
    }
    ++e.row;
    e.col = 1;
}

// Characters from..to-1 written from the cursor (which stands before `from`); with blank,
// the cell after them blanked too, for what a shorter line leaves behind.
void draw(edited_line& e, std::string& out, std::size_t from, std::size_t to, bool blank) {
    for (std::size_t k = from; k < to + (blank ? 1 : 0); ++k) {
        cell c = cell_of(e, k);
        while (e.row < c.row) next_row(e, out);
        out += k < to ? shown(e, e.buffer[k]) : ' ';
        e.col = c.col + 1;
    }
}

// The cursor back to a cell at or before it: up with ESC [ A, as a backspace does not
// cross a line end on the caller's terminal.
void go_back(edited_line& e, std::string& out, cell to) {
    if (to.row < e.row) out += csi(e.row - to.row, 'A');
    while (e.row < to.row) next_row(e, out);
    e.row = to.row;
    if (to.col < e.col) out.append(static_cast<std::size_t>(e.col - to.col), '\b');
    if (to.col > e.col) out += csi(to.col - e.col, 'C');
    e.col = to.col;
}

void move_to(edited_line& e, std::size_t k) {
    std::string out;
    if (k > e.pos) {
        draw(e, out, e.pos, k, false);
        if (k < e.buffer.size()) go_back(e, out, cursor_cell(e, k));
    } else {
        go_back(e, out, cursor_cell(e, k));
    }
    e.pos = k;
    flush_edit(out);
}

// Arrows flashed at the cursor and taken away again, as far as the row has room. The
// console draws 0x18 as an arrow; a CP437 caller's terminal would take it for CAN and
// show nothing, so a caret stands in for it there (on UTF-8 it goes as the arrow).
void flash(edited_line& e, std::string_view before, int arrows) {
    const int n = std::max(0, std::min(arrows, last_column + 1 - e.col));
    std::string under;
    for (int i = 0; i < n; ++i) {
        std::size_t k = e.pos + static_cast<std::size_t>(i);
        under += k < e.buffer.size() && cell_of(e, k).row == e.row ? shown(e, e.buffer[k]) : ' ';
    }
    const std::string back(static_cast<std::size_t>(n), '\b');
    const std::string local = std::string(before) +
                              std::string(static_cast<std::size_t>(n), '\x18') + back + under +
                              back;
    std::string wire = local;
    if (platform::line_charset == platform::charset::cp437)
        std::replace(wire.begin(), wire.end(), '\x18', '^');
    output_text_wire(local, echo_to_caller() ? std::string_view(wire) : std::string_view());
}

void add_char(edited_line& e, std::uint8_t ch) {
    ch = filter_char(ch);
    if (ch == 0) return;
    if (static_cast<int>(e.buffer.size()) >= e.max_len) {
        flash(e, "\a", 1);
        return;
    }
    e.buffer = e.buffer.str().insert(e.pos, 1, static_cast<char>(ch));
    std::string out;
    draw(e, out, e.pos, e.buffer.size(), false);
    go_back(e, out, cursor_cell(e, e.pos + 1));
    ++e.pos;
    flush_edit(out);
}

// Character k taken out of the line and the cells after it drawn again; the cursor ends
// where k stood.
void erase_at(edited_line& e, std::size_t k) {
    std::string out;
    go_back(e, out, cell_of(e, k));
    e.buffer = e.buffer.str().erase(k, 1);
    e.pos = k;
    draw(e, out, k, e.buffer.size(), true);
    go_back(e, out, cursor_cell(e, k));
    flush_edit(out);
}

void edit_key(edited_line& e, std::uint8_t scan) {
    switch (scan) {
        case platform::scan::left:
            if (e.pos > 0) move_to(e, e.pos - 1);
            break;
        case platform::scan::right:
            if (e.pos < e.buffer.size()) move_to(e, e.pos + 1);
            break;
        case platform::scan::home: move_to(e, 0); break;
        case platform::scan::end: move_to(e, e.buffer.size()); break;
        case platform::scan::del:
            if (e.pos < e.buffer.size()) erase_at(e, e.pos);
            break;
        default: break;  // no meaning in a line
    }
}

// What is being edited, after the prompt: a prompt starts a new page.
void show_buffer(edited_line& e) {
    line_count = 1;
    output_default_color();
    e.origin = where_x();
    e.pos = std::min(e.pos, e.buffer.size());
    e.row = e.rows = 0;
    e.col = e.origin;
    std::string out;
    draw(e, out, 0, e.buffer.size(), false);
    if (e.pos < e.buffer.size()) go_back(e, out, cursor_cell(e, e.pos));
    flush_edit(out);
}

// The prompt and what was typed, again on a fresh line after an abort.
void redraw(const support::pstr<255>& saved, edited_line& e) {
    local_keys.clear();
    output_char('\r');
    output_text(saved);
    show_buffer(e);
}

}  // namespace

void init_key_input() {
    if (input_file_active) support::close_text(input_file);
    input_file_active = false;
    last_key_remote = false;
    last_key_cr = false;
    last_key_scan = 0;
    last_key_ms = platform::monotonic_ms();
    edited_rows_above = 0;
    init_caller_keys();
    comm::paused_wait_hook = supervise_paused_line;
}

std::uint8_t get_key() {
    const char activity = caller::activity_code;
    last_key_scan = 0;
    std::uint8_t key;
    if (!local_keys.empty()) {
        key = static_cast<std::uint8_t>(local_keys[0]);
        local_keys = local_keys.view().substr(1);
    } else {
        int from_file = input_file_active ? input_file_key() : -1;
        if (from_file >= 0) {
            key = static_cast<std::uint8_t>(from_file);
        } else {
            comm::com_drain();
            comm::xoff_char = comm::xoff_none;  // Ctrl-S typed at a prompt is an ordinary key
            key = wait_for_key();
        }
    }
    set_activity(activity);
    if (key == no_key) return key;
    const bool after_cr = last_key_cr;
    last_key_cr = key == '\r';
    return key == '\n' && !after_cr ? '\r' : key;
}

bool idle_second(std::int32_t elapsed, std::int16_t limit) {
    if (limit > 0 && elapsed >= limit) {
        keyboard_expired();
        return true;
    }
    if (marked_second(elapsed)) {
        redraw_status_rows();
        if (limit > 0 && limit - elapsed < 90) beep();
    }
    return false;
}

void keyboard_expired() {
    new_line();
    show_and_log("Keyboard Time Expired!", true);
    caller::end_requested = true;
}

void edit_line(support::pstr<255>& buffer, int max_len, bool echo) {
    const support::pstr<255> saved = current_line;
    edited_line e{buffer, max_len, echo};
    e.pos = buffer.size();
    edited_rows_above = 0;
    constexpr std::int16_t ctrl_k_before_prompt = 3000;  // above it: "^K" not shown yet
    if (line_count > ctrl_k_before_prompt)
        redraw(saved, e);
    else
        show_buffer(e);
    look_for_chat_request();
    while (true) {
        term::check_auto_disconnect();
        if (line_count >= line_count_aborted) redraw(saved, e);
        std::uint8_t key = get_key();
        // A Ctrl-K or a sysop key during the wait may have emptied the line under us.
        e.pos = std::min(e.pos, buffer.size());
        if (key == '\r') {
            move_to(e, buffer.size());  // what follows the line starts below all of it
            break;
        }
        switch (key) {
            case '\n': break;
            case no_key:
                if (last_key_scan != 0) edit_key(e, last_key_scan);
                break;
            case '\b':
            case 127:
                if (e.pos > 0) erase_at(e, e.pos - 1);
                break;
            case 27:
                move_to(e, buffer.size());
                while (!buffer.empty()) erase_at(e, buffer.size() - 1);
                break;
            case '\t': do { add_char(e, ' ');
                } while (static_cast<int>(buffer.size()) < max_len && buffer.size() % 4 != 0);
                break;
            case ctrl_k: abort_output(); break;
            case lost_key:
                comm::carrier_check();
                buffer = "\xE3";
                return;
            default:
                if (key >= 32)
                    add_char(e, key);
                else
                    flash(e, "", 3);
                break;
        }
        if (caller::end_requested) break;
    }
    edited_rows_above = e.row;
    current_line = saved.str() + buffer.str();
}

void read_line(support::pstr<255>& buffer, int max_len) {
    buffer.clear();
    edit_line(buffer, max_len, true);
}

std::uint8_t filter_char(std::uint8_t ch) {
    if (caller::pass_all_chars) return ch;
    auto in = [ch](int lo, int hi) { return ch >= lo && ch <= hi; };
    // The filter is for a modem's line noise: a letter a caller on a UTF-8 line typed came
    // as valid UTF-8, and is none.
    if (in(128, 168) && last_key_remote && platform::line_charset == platform::charset::utf8)
        return ch;
    if (in(0, 7) || in(10, 12) || in(14, 26) || ch == 30 || in(128, 168) || in(224, 246) ||
        in(251, 255))
        return 0;
    return ch;
}

std::string next_word(support::pstr<255>& text) {
    text = support::ltrim(support::rtrim(text));
    std::size_t stop = 0;
    while (stop < text.size() && static_cast<unsigned char>(text[stop]) > 32 && text[stop] != ';' &&
           text[stop] != ',')
        ++stop;
    std::string word(text.view().substr(0, std::min<std::size_t>(stop, 128)));
    text = text.view().substr(std::min(stop + 1, text.size()));
    return word;
}

void take_command_word() {
    if (line_count >= line_count_stopped && line_count < line_count_aborted) line_count = 1;
    caller::command_word = next_word(caller::input_line);
    caller::command_number = support::digits_value16(caller::command_word);
}

void push_back_word() {
    if (!caller::command_word.empty())
        caller::input_line = caller::command_word.str() + " " + caller::input_line.str();
    caller::input_line = support::rtrim(caller::input_line);
}

void set_activity(char code) {
    if (code == caller::activity_code) return;
    caller::activity_code = code;
    redraw_status_rows();
}

}  // namespace term
