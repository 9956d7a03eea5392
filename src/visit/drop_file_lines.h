// The lines of another host's drop file, kept from reading to writing. Hosts write CR LF,
// LF alone or CR alone, mixed line by line, and the last line may lack its end: each line
// keeps the end it came with. A value goes back exactly as the host wrote it unless the
// visit changed it, and then in the form its line had (blanks, sign, zeros, case, what
// follows the value); the file keeps its own number of lines, and what follows the lines
// the program knows is carried through unchanged.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/checked_number.h"

namespace visit {

// No host writes a drop file of more than a few KiB: a larger file is none.
constexpr std::size_t drop_file_max_size = 65536;
// Where the first line of a drop file must have ended.
constexpr std::size_t drop_file_first_end_within = 4096;

struct drop_file_line {
    std::string text;  // without its end
    std::string end;   // "\r\n", "\n", "\r", or empty for a last line without one
};

using platform::saturated;

// The line without the blanks and tabs around it.
std::string_view without_blanks(std::string_view line);
// The leading integer of a line (blanks and a sign before it), 0 when it holds none; far
// beyond any field's range it stays at the 32-bit limits.
std::int64_t leading_integer(std::string_view line);
// The line, blanks around it left out, is a whole decimal number (a sign allowed).
bool is_number(std::string_view line);
// A yes/no line, blanks around it left out, in any case: Y/N, YES/NO, T/F, TRUE/FALSE,
// -1/0, 1/0. None for anything else.
std::optional<bool> flag_value(std::string_view line);
// The line with its number replaced by the value: blanks, a '+', leading zeros and what
// follows the number kept. A line without a number becomes the value alone.
std::string number_in_form(std::string_view line, std::int64_t value);
// The line with its yes/no word turned to the value in the same spelling (Y/N, TRUE/FALSE
// ..., in the line's case); a line that holds none becomes "-1" or "0".
std::string flag_in_form(std::string_view line, bool on);

struct drop_file_text {
    std::vector<drop_file_line> lines;  // every line up to a DOS end mark
    std::string rest;                   // the end mark and what follows it, byte for byte
    bool read_ok = false;               // the file was read at start; only then is it written back
    // A line of the layout that this host leaves out (0: none): the lines after it stand
    // one earlier in the file.
    std::size_t left_out = 0;

    // The lines of the layout that the file holds, a left-out line counted.
    std::size_t line_count() const;
    // Whether the file holds line n (from 1) of the layout.
    bool has(std::size_t n) const { return file_index(n) < lines.size(); }
    // Line n as read, empty when the file does not hold it.
    std::string_view line(std::size_t n) const;
    // Line n as a text line of that width holds it: its first `width` characters.
    std::string_view text(std::size_t n, std::size_t width) const {
        return line(n).substr(0, width);
    }
    // Line n as a number, as far as a field of type T holds it.
    template <std::integral T>
    T number(std::size_t n) const {
        return saturated<T>(leading_integer(line(n)));
    }
    // Line n as a yes/no line, off when it holds none.
    bool flag(std::size_t n) const { return flag_value(line(n)).value_or(false); }
    // Line n is a whole number (its leading one is what number() takes in any case).
    bool holds_number(std::size_t n) const { return is_number(line(n)); }

    // Line n takes the text and keeps its line end; a line the file does not hold stays
    // out of it.
    void set(std::size_t n, std::string text);
    // Line n, when the value differs from what it was read as, in the line's own form.
    template <std::integral T>
    void update_number(std::size_t n, T value) {
        if (number<T>(n) != value) set(n, number_in_form(line(n), value));
    }
    // Line n read into a field of width N (its first N characters, padded with blanks):
    // when the field now holds something else, its first characters are replaced by the
    // field's and the line keeps its length, so that a host's fixed-width line never grows.
    template <std::size_t N>
    void update_field(std::size_t n, const std::array<char, N>& field) {
        std::array<char, N> as_read;
        std::string_view t = text(n, N);
        for (std::size_t i = 0; i < N; ++i) as_read[i] = i < t.size() ? t[i] : ' ';
        if (as_read != field) overlay(n, std::string_view(field.data(), N));
    }

  private:
    std::size_t file_index(std::size_t n) const;
    void overlay(std::size_t n, std::string_view field);
};

// Why a drop file is no drop file, read or not.
enum class drop_file_shape { ok, empty, too_large, no_line_end };

// Reads the named file whole (up to drop_file_max_size bytes and one more); the I/O
// result, 0 when it was read. `shape` says whether what was read can be a drop file.
int read_drop_file(std::string_view name, drop_file_text& text, drop_file_shape& shape);
// Writes the file's lines, each with its own line end, then the rest, as the whole file or
// not at all; 0 when written, else the I/O result (5: the file is read-only, 101: the disk
// is full). Every drop file goes back through here.
int write_drop_file(std::string_view name, const drop_file_text& text);

}  // namespace visit
