#include "display/display_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "caller/caller_state.h"
#include "display/macros.h"
#include "support/dos_files.h"
#include "support/dos_memory.h"
#include "support/file_reports.h"
#include "support/pstr.h"
#include "term/hooks.h"
#include "term/output.h"
#include "term/prompts.h"

namespace display {

namespace {

using support::pstr;

// Large enough that a long screen costs few reads; every read still locks what it reads.
constexpr std::uint32_t largest_buffer = 32768;
// Longer lines go out in pieces, so a file without line feeds never grows a line.
constexpr std::size_t longest_line = 200;
constexpr unsigned char end_of_file_mark = 26;
constexpr int read_only = 0;
constexpr int from_start = 0;

// The suffixes put after the name, best variant first: graphics and language, graphics,
// language, none. The graphics forms are tried only for a caller with graphics.
struct suffix_form {
    bool graphics;
    bool language;
};
constexpr std::array<suffix_form, 4> suffix_order = {{
    {true, true},
    {true, false},
    {false, true},
    {false, false},
}};

// The name (50 characters) with "G" and a language (4) after it.
using file_name = support::file_name<64>;

// One display. Everything is local to the call, so a display started from inside
// another (a sysop key, "?" at "More:") has its own.
struct display_state {
    display_mode mode;
    int handle;
    support::dos_block buffer;
    std::uint16_t size;       // the buffer's capacity
    std::uint16_t count = 0;  // bytes read into the buffer
    std::uint16_t next = 0;   // the next byte to take
    pstr<255> line{};         // collected since the last line feed
    bool macros_on = true;
    bool showing = true;  // off while a help topic is looked for
    pstr<40> topic{};     // the current help topic, empty for none
    bool running = true;  // off once the file, a stop or an empty topic answer ends it
    bool at_end = false;  // the end of the file was taken since the last rewind
};

// security_level with '0' in front up to three characters: 10 gives 010, 1000 gives 1000.
pstr<4> security_digits() {
    std::string digits = std::to_string(caller::security_level);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return pstr<4>(digits);
}

// Whether the candidate exists in its security variant or as it is; `found` gets the
// name that exists. The candidate is cut as a DOS name is (a base name of 8 characters,
// an extension of '.' and 3), so a suffix beyond those limits is lost. '/' separates
// directories as '\' does, for names that are host paths.
bool find_candidate(std::string_view candidate, std::size_t security_after, std::string_view digits,
                    file_name& found) {
    std::size_t dir_end = candidate.find_last_of("\\:/");
    dir_end = dir_end == std::string_view::npos ? 0 : dir_end + 1;
    const std::string_view dir = candidate.substr(0, dir_end);
    const std::string_view rest = candidate.substr(dir_end);
    const std::size_t dot = rest.find('.');
    const std::string_view base = rest.substr(0, std::min<std::size_t>(dot, 8));
    const std::string_view ext = dot == std::string_view::npos ? "" : rest.substr(dot, 4);
    // The level's digits stand in for the first three characters of a name that does not
    // already begin with digits.
    if (base.size() > security_after && static_cast<unsigned char>(base[2]) > '9') {
        found = dir;
        found += digits.substr(0, 3);
        found += base.substr(3);
        found += ext;
        if (support::dos_exists(found)) return true;
    }
    found = dir;
    found += base;
    found += ext;
    return support::dos_exists(found);
}

bool find_display_file(std::string_view name, file_name& path) {
    const pstr<4> digits = security_digits();
    for (const suffix_form& form : suffix_order) {
        if (form.graphics && !caller::graphics_on) continue;
        pstr<5> suffix;
        if (form.graphics) suffix = "G";
        if (form.language) suffix += caller::language;
        file_name candidate = name;
        candidate += suffix;
        // A graphics name keeps one more of its own characters before the level's digits.
        const std::size_t security_after = suffix.first() == 'G' ? 4 : 3;
        if (find_candidate(candidate, security_after, digits, path)) return true;
    }
    return false;
}

void fill_buffer(display_state& d) {
    // Taken as the end of the file when the read brings nothing.
    d.buffer[0] = end_of_file_mark;
    const int n = support::dos_read_text(d.handle, d.buffer.data(), d.size);
    d.count = static_cast<std::uint16_t>(std::max(n, 0));  // a read error ends the file
    d.next = 0;
}

void stop(display_state& d) {
    d.running = false;
    d.line.clear();
}

// Back to the start, to show the file again or look for a topic in it. Once the visit is
// ending nothing is shown again: the display ends instead (a help file of "~~" alone
// would otherwise ask to go on for ever).
void rewind(display_state& d) {
    d.at_end = false;
    if (caller::end_requested) {
        stop(d);
        return;
    }
    support::dos_seek(d.handle, 0, from_start);
    d.next = d.count;  // the buffer counts as used up
    d.running = true;
}

// "~": the caller names a topic, or a subtopic of the current one; nothing ends the help.
void ask_topic(display_state& d) {
    if (d.topic.empty())
        term::prompt_none("Topic:");
    else
        term::prompt_none("[" + d.topic.str() + "] Subtopic:");
    // prompt_none has upper-cased the answer.
    if (caller::input_line.empty()) {
        d.running = false;
        return;
    }
    if (!d.topic.empty()) d.topic += ' ';
    d.topic += caller::input_line;
    caller::input_line.clear();
    d.showing = false;
    rewind(d);
}

void help_line(display_state& d) {
    const std::string_view text = d.line;
    if (!d.showing) {
        // A topic is found in any heading it begins, so a heading names its subtopics.
        if (text.starts_with(':') && text.substr(1, d.topic.size()) == d.topic) {
            d.showing = true;
            d.topic = text.substr(1);
        }
        return;
    }
    if (text.starts_with("~~")) {
        term::press_enter();
        d.topic.clear();
        rewind(d);
    } else if (text.starts_with('~')) {
        ask_topic(d);
    } else if (!text.starts_with(':')) {
        term::show_text(text);
    }
}

// Written without a line end: a whole line, the last one without a line feed, or a
// piece of an over-long one.
void show_fragment(display_state& d) {
    if (d.macros_on) expand_macros(d.line);
    if (d.line == "$NOMACS$")
        d.macros_on = !d.macros_on;
    else if (d.line == "$HELPFILE$")
        d.mode = display_mode::help;
    else if (d.mode == display_mode::help)
        help_line(d);
    else
        term::show_text(d.line);
    d.line.clear();
}

void show_line(display_state& d) {
    // After a stop the empty line still ends the screen line.
    if (term::more_check()) stop(d);
    if (d.mode == display_mode::listing) {
        if (d.line.first() == ';') d.line[0] = ' ';
        term::show_macro_line(d.line);
    } else {
        show_fragment(d);
        if (d.showing) term::new_line();
    }
    d.line.clear();
}

// A line grown past its limit goes out without a line end, unless the page stops it.
void write_if_too_long(display_state& d) {
    if (d.line.size() <= longest_line) return;
    if (term::more_check())
        stop(d);
    else
        show_fragment(d);
}

void add_char(display_state& d, char c) {
    d.line += c;
    // Colour codes are converted as they complete, in every mode and with macros off.
    const std::size_t n = d.line.size();
    if (n >= 4 && d.line[n - 4] == '@' && d.line[n - 3] == 'X') {
        const std::string sequence = term::x_code_sequence(d.line.view().substr(n - 4));
        d.line.truncate(n - 4);
        d.line += sequence;
    }
    write_if_too_long(d);
}

// The bytes that mean more than themselves to the reader: the line ends, the end mark, and
// the '@' that may begin a colour code. Macros are found in the complete line.
constexpr std::array<char, 4> marks = {'\n', '\r', static_cast<char>(end_of_file_mark), '@'};

bool marks_something(unsigned char byte) {
    return std::find(marks.begin(), marks.end(), static_cast<char>(byte)) != marks.end();
}

// Whether the next plain byte may complete a colour code that the line already holds the
// start of.
bool code_may_complete(const display_state& d) {
    const std::size_t n = d.line.size();
    for (std::size_t i = n > 3 ? n - 3 : 0; i < n; ++i)
        if (d.line[i] == '@') return true;
    return false;
}

// Plain text up to the next byte that marks something, in one piece: as far as the line
// may grow before it is written without a line end, which then happens as it does for a
// single byte.
void take_run(display_state& d) {
    const std::size_t room = longest_line + 1 - d.line.size();
    const auto* const first = reinterpret_cast<const char*>(&d.buffer[d.next]);
    std::size_t n = std::min<std::size_t>(d.count - d.next, room);
    for (char mark : marks)
        if (const void* found = std::memchr(first, mark, n))
            n = static_cast<std::size_t>(static_cast<const char*>(found) - first);
    d.line += std::string_view(first, n);
    d.next = static_cast<std::uint16_t>(d.next + n);
    write_if_too_long(d);
}

void take_bytes(display_state& d) {
    // A page pause inside the file does not send a colour again afterwards.
    term::current_color.clear();
    if (d.next >= d.count) fill_buffer(d);
    if (read_in_runs && !marks_something(d.buffer[d.next]) && !code_may_complete(d)) {
        take_run(d);
        return;
    }
    const unsigned char byte = d.buffer[d.next++];
    switch (byte) {
        case '\r': break;
        case '\n': show_line(d); break;
        case end_of_file_mark:
            // Ended before the last line is handled: a "~" or "~~" there rewinds and
            // carries on, as it does anywhere else in the file.
            d.running = false;
            d.at_end = true;
            show_fragment(d);
            break;
        default: add_char(d, static_cast<char>(byte));
    }
    if (!d.showing && d.at_end) {
        term::show_text_line("Sorry, help topic not available.");
        rewind(d);
        d.topic.clear();
        d.showing = true;
    }
}

}  // namespace

void init_display_files() {
    read_in_runs = true;
    term::help_hook = show_help_file;
}

void display_file(std::string_view name, display_mode mode) {
    if (term::more_check()) return;
    name = name.substr(0, 50);
    if (name.empty()) return;
    file_name path;
    if (!find_display_file(name, path)) return;
    const int handle = support::dos_open(path, read_only);
    if (handle < 0) {
        if (support::note_unusual_file(path, "Display file skipped"))
            term::show_and_log_as_is(
                "Display file skipped, not a regular file: " + std::string(path), false);
        return;
    }
    term::output_default_color();
    const std::uint32_t size = std::min(largest_buffer, support::dos_maxavail() / 4);
    if (size < 1) {
        support::dos_close(handle);
        term::show_and_log("Can't allocate DISPLAY_FILE buffer!", true);
        return;
    }
    display_state d{.mode = mode,
                    .handle = handle,
                    .buffer = support::dos_getmem(size),
                    .size = static_cast<std::uint16_t>(size)};
    // "?" and a topic at "More:" jump straight to that topic.
    if (mode == display_mode::help && !caller::input_line.empty()) {
        d.topic = caller::input_line;
        d.showing = false;
    }
    // The end of the file handles the last line, so nothing is left over here.
    while (d.running) take_bytes(d);
    support::dos_close(handle);
    support::dos_freemem(d.buffer);  // before the rows: they may show what is free
    term::redraw_status_rows();
    // An aborted display does not block the next one.
    if (term::line_count >= term::line_count_aborted) term::line_count = 1;
}

bool display_file_exists(std::string_view name) {
    name = name.substr(0, 50);
    file_name path;
    return !name.empty() && find_display_file(name, path);
}

void show_display_file(std::string_view name) { display_file(name, display_mode::plain); }

void show_help_file(std::string_view name) { display_file(name, display_mode::help); }

}  // namespace display
