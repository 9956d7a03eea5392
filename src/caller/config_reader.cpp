/*
 * Reads one text file at a time through a shared handle and buffer, and hands its contents out in
 * order as whole lines or comma-separated fields. openfile must leave config_open_ok true before a
 * reader is called, and closefile gives the buffer back afterwards. Line readers go through
 * read_raw and field readers through read_field; both consume what they return, so callers must
 * ask for values in the order the file holds them.
 */
#include "caller/config_reader.h"

#include <charconv>

#include "caller/caller_state.h"
#include "support/notices.h"
#include "support/numbers.h"

namespace caller {

namespace {

// One real character rather than an empty string, so a caller can tell the end of the file from a
// blank line.
const std::string end_value(1, support::eof_mark);

}  // namespace

void init_config_reader() {
    if (config_buffer) closefile();
    config_name.clear();
    config_open_ok = false;
    comment_char = '#';
}

void openfile(std::string_view name) {
    name = support::at_dos_width(name, 65);
    if (name.empty()) {
        config_open_ok = false;
        return;
    }
    if (config_buffer)
        support::notice_and_log("?READBAS: openfile " + std::string(name) + " during " +
                                config_name.str() + "!");
    // Set after the warning above, which has to name the file that was still open.
    config_name = name;
    support::assign_text(config_text, name);
    config_open_ok = support::reset_text(config_text) == 0;
    if (!config_open_ok) return;
    // Taken once the open has worked, because a present buffer is what marks a file as open.
    config_buffer = support::dos_getmem(config_buffer_size);
    support::set_text_buffer(config_text, reinterpret_cast<char*>(config_buffer.data()),
                             config_buffer_size);
}

void closefile() {
    support::close_text(config_text);
    support::dos_freemem(config_buffer);
}

bool config_eof() { return support::text_eof(config_text); }

std::string read_raw(int n) {
    if (config_eof()) return end_value;
    std::string line = support::read_line(config_text);
    // The whole line is already consumed: with n = 4, "ABCDEF" gives "ABCD" and the next read
    // starts on the next line.
    if (line.size() > static_cast<std::size_t>(n)) line.resize(static_cast<std::size_t>(n));
    return line;
}

std::string strip_comment(std::string_view line) {
    std::string v = support::ltrim(line);
    std::size_t comment = v.find(comment_char);
    if (comment != std::string::npos) v = support::rtrim(v.substr(0, comment));
    return v;
}

std::string read_text(int n) {
    std::string v = read_raw(n);
    return v == end_value ? v : strip_comment(v);
}

std::int16_t read_number() {
    std::string v = read_raw(9);
    std::size_t i = 0;
    while (i < v.size() && v[i] == ' ') ++i;
    std::string_view rest = std::string_view(v).substr(i);
    if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
    std::int16_t n = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
    // The number must fill the rest of the text and fit 16 bits: "+15" gives 15, while "15 x",
    // "40000", a blank line and the end value give 0.
    return ec == std::errc() && end == rest.data() + rest.size() && !rest.empty() ? n : 0;
}

bool read_flag() {
    std::string v = read_raw(255);
    return !v.empty() && (v[0] == '-' || v[0] == 'Y');
}

void read_saved(support::saved_text& p) { support::savestr(p, read_raw(254)); }

void skip_line() { command_word = read_text(255); }

void skip_lines(int count) {
    for (int i = 0; i < count; ++i) skip_line();
}

std::string read_field(int max) {
    if (config_eof()) return end_value;
    std::string value;
    while (true) {
        int c = support::read_char(config_text);
        while (c == ' ') c = support::read_char(config_text);
        if (c == static_cast<unsigned char>(comment_char)) {
            while (c >= 0 && c != '\n') c = support::read_char(config_text);
            if (config_eof()) return value;
            continue;
        }
        // Values end at a comma or a line end; a file written with LF alone (as Linux
        // editors do) ends its lines there too.
        while (c >= 0 && c != ',' && c != '\r' && c != '\n' && c != support::eof_mark) {
            // A full value keeps its length while its last character is overwritten: with max 3,
            // "ABCDE" ends as "ABE".
            if (static_cast<int>(value.size()) < max)
                value += static_cast<char>(c);
            else if (max > 0)
                value.back() = static_cast<char>(c);
            c = support::read_char(config_text);
        }
        if (c == '\r') support::read_char(config_text);  // its line feed
        return value;
    }
}

std::string read_dir_field() {
    std::string v = support::upcase_str(read_field(65));
    if (!v.empty() && v.back() == '\\') v.pop_back();
    return v;
}

std::int16_t read_number_field() { return support::digits_value16(read_field(10)); }

}  // namespace caller
