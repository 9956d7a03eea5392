// The lines of another host's drop file, kept from reading to writing. Hosts write CR LF,
// LF alone or (rarely) CR alone, sometimes mixed, and the last line may lack its end: each
// is read, and the file goes back with the line end it came with (LF alone or CR alone
// when every line ended so, CR LF otherwise). Lines are kept whole, and what follows the
// lines the program knows is carried through unchanged, so a write-back loses nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace menu {

struct drop_file_text {
    std::vector<std::string> lines;  // as read, without their ends; fewer when the file is short
    std::string line_end = "\r\n";
    std::string rest;      // the bytes after the last line taken
    bool read_ok = false;  // the file was read at start; only then is it written back

    // Line n (from 1) as read, empty past the end of the file.
    std::string_view line(std::size_t n) const;
    // Line n as a text line of that width holds it: its first `width` characters.
    std::string_view text(std::size_t n, std::size_t width) const {
        return line(n).substr(0, width);
    }
    // Line n as a number: its leading integer (blanks and a sign allowed before it), 0 when
    // it holds none, in 16 bits.
    std::int16_t number(std::size_t n) const;
    // The `count` lines to write back, each as read; past the end of a short file a number
    // line (its number among `number_lines`) is 0 and a text line empty.
    std::vector<std::string> lines_to_write(std::size_t count,
                                            std::span<const int> number_lines) const;
};

// The line with its first characters replaced by the field's: it keeps the length it was
// read with, so a host's fixed-width line never grows.
void overlay(std::string& line, std::string_view field);
template <std::size_t N>
void overlay(std::string& line, const std::array<char, N>& field) {
    overlay(line, std::string_view(field.data(), N));
}

// Reads the first `count` lines of the named file (the rest is kept as it is); the I/O
// result, 0 when it was read.
int read_drop_file(std::string_view name, std::size_t count, drop_file_text& text);
// Writes the lines, each with the line end the file was read with, then the rest, as the
// whole file or not at all; 0 when written, else the I/O result (5: the file is read-only,
// 101: the disk is full).
int write_drop_file(std::string_view name, const std::vector<std::string>& lines,
                    const drop_file_text& read);

}  // namespace menu
