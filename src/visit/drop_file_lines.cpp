#include "visit/drop_file_lines.h"

#include <algorithm>
#include <cctype>

#include "platform/dos/dos_errors.h"
#include "support/dos_files.h"
#include "support/text_file.h"
#include "support/whole_file.h"

namespace visit {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

// The spellings of yes and no that hosts write; "0" is taken as the no of the first pair
// that has it, so that a 0 turned on becomes -1, the form the readers' own flags have.
struct flag_words {
    std::string_view on, off;
};
// The order decides the answer for "0", which is in two pairs. A "1" turned off matches the last
// pair and becomes "0", but that "0" turned on again becomes "-1".
constexpr flag_words flag_spellings[] = {
    {"Y", "N"}, {"YES", "NO"}, {"T", "F"}, {"TRUE", "FALSE"}, {"-1", "0"}, {"1", "0"},
};

// The word in the case the host wrote its own: all lower, capitalised, or as it stands.
std::string in_case_of(std::string_view word, std::string_view model) {
    std::string out(word);
    bool has_upper = std::any_of(model.begin(), model.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c));
    });
    bool has_lower = std::any_of(model.begin(), model.end(), [](char c) {
        return std::islower(static_cast<unsigned char>(c));
    });
    // Without a small letter in the model, as in "Y", "NO" or "-1", the table's capitals are right
    // as they stand.
    if (!has_lower) return out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Only the first letter can become a capital: "Yes" turns into "No" and "yes" into "no". A
        // mixed word such as "yEs", which starts small, gives "no".
        bool upper = has_upper && i == 0 && std::isupper(static_cast<unsigned char>(model[0]));
        out[i] = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(out[i]))
                                         : std::tolower(static_cast<unsigned char>(out[i])));
    }
    return out;
}

}  // namespace

std::string_view without_blanks(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Reads as far as the digits go: " 12abc" gives 12, and a line without leading digits gives 0, so
// a caller that must tell 0 from no number needs is_number.
std::int64_t leading_integer(std::string_view s) {
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    std::size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    std::int64_t v = 0;
    // Clamped at every digit, not at the end, so that a line of any length cannot overflow:
    // "99999999999" gives 2147483647, and with a minus sign -2147483647.
    for (; i < s.size() && digit(s[i]); ++i) v = std::min(v * 10 + (s[i] - '0'), limit);
    return negative ? -v : v;
}

// The whole line must be the number, unlike in leading_integer: "19200 bps" is refused here but
// gives 19200 there. A sign alone is refused too.
bool is_number(std::string_view line) {
    std::string_view s = without_blanks(line);
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
    return !s.empty() && std::all_of(s.begin(), s.end(), digit);
}

// The empty result means the line is no flag at all, which is different from a no; the layout
// checks test for exactly that.
std::optional<bool> flag_value(std::string_view line) {
    std::string_view word = without_blanks(line);
    for (const flag_words& w : flag_spellings) {
        if (same_ignoring_case(word, w.on)) return true;
        if (same_ignoring_case(word, w.off)) return false;
    }
    return std::nullopt;
}

// Replaces just the sign and digits: " 007 min" with 12 has a width of 3 and becomes " 012 min",
// and "+5" with 6 becomes "+6".
std::string number_in_form(std::string_view line, std::int64_t value) {
    std::size_t start = 0;
    while (start < line.size() && blank(line[start])) ++start;
    std::size_t first = start;
    bool plus = first < line.size() && line[first] == '+';
    if (first < line.size() && (line[first] == '+' || line[first] == '-')) ++first;
    std::size_t end = first;
    while (end < line.size() && digit(line[end])) ++end;
    std::string digits = std::to_string(value < 0 ? -value : value);
    // A line without digits has no form to follow, so all of it, blanks and text included, gives
    // way to the plain number.
    if (end == first) return (value < 0 ? "-" : "") + digits;

    std::size_t width = end - first;
    // Zeros are added only where the host had a leading one: "007" with 5 gives "005", but "100"
    // with 5 gives "5". A longer value widens the line.
    if (width > 1 && line[first] == '0' && digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    std::string sign = value < 0 ? "-" : plus ? "+" : "";
    return std::string(line.substr(0, start)) + sign + digits + std::string(line.substr(end));
}

std::string flag_in_form(std::string_view line, bool on) {
    std::string_view word = without_blanks(line);
    for (const flag_words& w : flag_spellings) {
        if (same_ignoring_case(word, w.on) || same_ignoring_case(word, w.off)) {
            // word is a view into line, so the distance between their starts is the number of
            // blanks in front, which are kept like those behind.
            std::size_t before = static_cast<std::size_t>(word.data() - line.data());
            return std::string(line.substr(0, before)) + in_case_of(on ? w.on : w.off, word) +
                   std::string(line.substr(before + word.size()));
        }
    }
    return on ? "-1" : "0";
}

std::size_t drop_file_text::file_index(std::size_t n) const {
    // The size is an index one past the end, which the callers' bounds checks turn into an empty
    // line or no change.
    if (n == 0 || n == left_out) return lines.size();  // no such line in the file
    return left_out != 0 && n > left_out ? n - 2 : n - 1;
}

std::size_t drop_file_text::line_count() const {
    return left_out != 0 && lines.size() >= left_out ? lines.size() + 1 : lines.size();
}

std::string_view drop_file_text::line(std::size_t n) const {
    std::size_t i = file_index(n);
    return i < lines.size() ? std::string_view(lines[i].text) : std::string_view();
}

void drop_file_text::set(std::size_t n, std::string text) {
    std::size_t i = file_index(n);
    if (i < lines.size()) lines[i].text = std::move(text);
}

void drop_file_text::overlay(std::size_t n, std::string_view field) {
    std::size_t i = file_index(n);
    if (i >= lines.size()) return;
    std::string& line = lines[i].text;
    // The line keeps its length: "XY" over "abcdef" gives "XYcdef", and a field longer than the
    // line is cut.
    std::copy_n(field.begin(), std::min(line.size(), field.size()), line.begin());
}

int read_drop_file(std::string_view name, drop_file_text& text, drop_file_shape& shape) {
    text = drop_file_text{};
    shape = drop_file_shape::ok;
    int handle = support::dos_open(name, 0);
    if (handle < 0)
        return support::last_open_error != 0 ? support::last_open_error
                                             : platform::dos_file_not_found;
    std::string bytes;
    char block[4096];
    while (bytes.size() <= drop_file_max_size) {
        int n = support::dos_read_text(handle, block, sizeof block);
        if (n < 0) {
            support::dos_close(handle);
            return support::last_dos_error != 0 ? support::last_dos_error
                                                : platform::dos_access_denied;
        }
        if (n == 0) break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    support::dos_close(handle);

    std::string_view head = std::string_view(bytes).substr(0, drop_file_first_end_within);
    if (bytes.empty())
        shape = drop_file_shape::empty;
    else if (head.find_first_of("\r\n") == std::string_view::npos)
        shape = drop_file_shape::no_line_end;
    else if (bytes.size() > drop_file_max_size)
        shape = drop_file_shape::too_large;
    if (bytes.size() > drop_file_max_size) bytes.resize(drop_file_max_size);

    drop_file_line line;
    std::size_t i = 0;
    for (; i < bytes.size() && bytes[i] != support::eof_mark; ++i) {
        char c = bytes[i];
        if (c != '\r' && c != '\n') {
            line.text += c;
            continue;
        }
        line.end = c;
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') line.end += bytes[++i];
        text.lines.push_back(std::move(line));
        line = {};
    }
    if (!line.text.empty()) text.lines.push_back(std::move(line));
    text.rest = bytes.substr(i);  // a DOS end mark and what follows stay as they are
    text.read_ok = true;
    return 0;
}

int write_drop_file(std::string_view name, const drop_file_text& text) {
    std::string bytes;
    // Text, end and rest in this order rebuild the bytes as read, as long as no line was changed
    // and nothing was cut at the size limit.
    for (const drop_file_line& line : text.lines) bytes += line.text + line.end;
    bytes += text.rest;
    return support::write_whole_file(name, bytes);
}

}  // namespace visit
