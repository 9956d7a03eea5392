// Text files on the DOS file layer: every log, configuration, display and drop file the
// program opens goes through here, with the layer's retries and diagnostics.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace support {

// The character that ends a DOS text file.
constexpr char eof_mark = 26;

struct text_file {
    enum class state { closed, input, output };

    std::string name;
    int handle = -1;
    state mode = state::closed;
    std::array<char, 128> own_buffer{};
    char* buffer = nullptr;  // a larger buffer given by set_text_buffer, else own_buffer
    std::size_t buffer_size = 0;
    std::size_t pos = 0;     // input: next byte; output: bytes waiting
    std::size_t filled = 0;  // input: bytes in the buffer
    bool drained = false;    // input: the file has no more bytes
    int io_error = 0;        // output: a write failed since the open
    bool plain = false;      // reads bypass the file layer's retries and diagnostics

    text_file() = default;
    text_file(const text_file&) = delete;
    text_file& operator=(const text_file&) = delete;
};

// Names the file (the name becomes current_file_name) and gives it its 128-byte buffer.
void assign_text(text_file& f, std::string_view name);
// Replaces the buffer by a larger one owned by the caller, before the file is opened.
void set_text_buffer(text_file& f, char* buffer, std::size_t size);

// The opens return the I/O result: 0, 2 when the file was not found, another code for
// every other failure.
int reset_text(text_file& f);
// As reset_text, but straight on the DOS open and reads: no retries, no diagnostics.
int reset_text_plain(text_file& f);
int rewrite_text(text_file& f);
// Opens for writing at the end; text replaces a trailing end-of-file mark. Another
// process's append waits until this file is closed, so lines of several nodes never mix:
// 5 (access denied) when the wait for another's ended with the host's end signal, 36 when
// the file system takes no locks; nothing is written then.
int append_text(text_file& f);
// Flushes, closes; the I/O result of the writes (101 when one failed).
int close_text(text_file& f);

// True at the end of the file or at an end-of-file mark.
bool text_eof(text_file& f);
// One line: bytes up to a line feed (consumed), carriage returns dropped wherever they
// occur; an end-of-file mark ends the line and is left unread, and gives the line
// "\x1A" when nothing came before it. At most 255 characters are kept; the rest of a
// longer line is skipped.
std::string read_line(text_file& f);

// The next byte, line ends included; -1 at the end of the file.
int read_char(text_file& f);

// 0, or 101 when a write failed.
int write_text(text_file& f, std::string_view s);
int write_line(text_file& f, std::string_view s);  // followed by CR LF

}  // namespace support
