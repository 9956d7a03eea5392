/*
 * Takes a drop file apart into lines and puts it together again, so that callers can change some
 * lines and leave the others as the host wrote them. The reader fills a drop_file_text with the
 * lines, the bytes after them and the line end to use. The accessors then fetch lines by numbers
 * that start at 1, and the writer joins a changed copy of the lines with the kept line end and
 * bytes.
 */
#include "menu/drop_file_lines.h"

#include <algorithm>

#include "support/text_file.h"
#include "support/whole_file.h"

namespace menu {

std::string_view drop_file_text::line(std::size_t n) const {
    return n >= 1 && n <= lines.size() ? std::string_view(lines[n - 1]) : std::string_view();
}

std::int16_t drop_file_text::number(std::size_t n) const {
    std::string_view s = line(n);
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    std::uint32_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v * 10 + static_cast<std::uint32_t>(s[i] - '0');  // the low bits survive overflow
    // Negating in unsigned arithmetic wraps instead of overflowing: "-5" keeps -5 in its low 16
    // bits, and "65535" comes out as -1.
    if (negative) v = 0u - v;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

std::vector<std::string> drop_file_text::lines_to_write(std::size_t count,
                                                        std::span<const int> number_lines) const {
    std::vector<std::string> out;
    for (std::size_t n = 1; n <= count; ++n) {
        bool number = std::find(number_lines.begin(), number_lines.end(), static_cast<int>(n)) !=
                      number_lines.end();
        out.emplace_back(n <= lines.size() ? lines[n - 1] : (number ? "0" : ""));
    }
    return out;
}

void overlay(std::string& line, std::string_view field) {
    // The shorter of the two sets the length: a 5-character field changes 3 characters of a
    // 3-character line, and a longer line keeps its old tail.
    std::copy_n(field.begin(), std::min(line.size(), field.size()), line.begin());
}

int read_drop_file(std::string_view name, std::size_t count, drop_file_text& text) {
    text = drop_file_text{};
    support::text_file f;
    support::assign_text(f, name);
    int result = support::reset_text(f);
    if (result != 0) return result;

    int crlf = 0, lf = 0, cr = 0;
    std::string line;
    int c = support::read_char(f);
    while (c >= 0 && text.lines.size() < count) {
        if (c == '\n' || c == '\r') {
            // One character is read ahead to tell CR LF from a lone CR. If it does not belong to
            // the line end it becomes the next c, so LF CR counts as two ends.
            int next = support::read_char(f);
            if (c == '\r' && next == '\n') {
                ++crlf;
                next = support::read_char(f);
            } else {
                ++(c == '\n' ? lf : cr);
            }
            text.lines.push_back(std::move(line));
            // A moved-from string has no promised content, so it is emptied before the next line.
            line.clear();
            c = next;
            continue;
        }
        if (c == support::eof_mark) break;  // a DOS end mark: it and what follows stay as they are
        line += static_cast<char>(c);
        c = support::read_char(f);
    }
    // An unended last line counts only if it holds something; a file that ends in a line end gains
    // no extra line.
    if (text.lines.size() < count && !line.empty()) text.lines.push_back(std::move(line));
    for (; c >= 0; c = support::read_char(f))
        text.rest += static_cast<char>(c);
    support::close_text(f);

    if (lf && !crlf && !cr) text.line_end = "\n";
    if (cr && !crlf && !lf) text.line_end = "\r";
    text.read_ok = true;
    return 0;
}

int write_drop_file(std::string_view name, const std::vector<std::string>& lines,
                    const drop_file_text& read) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + read.line_end;
    bytes += read.rest;
    return support::write_whole_file(name, bytes);
}

}  // namespace menu
