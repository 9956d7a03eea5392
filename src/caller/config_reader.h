// The toolkit's line-oriented configuration reader: one file at a time, read value by
// value in a fixed order. Past the end of the file every value reads as the single
// character 26, so a short file yields defaults instead of failing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/dos_memory.h"
#include "support/file_name.h"
#include "support/pstr.h"
#include "support/strings.h"
#include "support/text_file.h"

namespace caller {

constexpr std::uint32_t config_buffer_size = 8704;

inline support::text_file config_text;      // the open configuration file
inline support::dos_block config_buffer;    // its read buffer; present while open
inline support::file_name<50> config_name;  // the open file's name, for the warning
inline bool config_open_ok = false;         // the last openfile worked
inline char comment_char = '#';             // ';' once a translation table has been read

void init_config_reader();
void openfile(std::string_view name);
void closefile();
bool config_eof();

// Leading blanks off; a comment_char and what follows it off, with the blanks before it.
std::string strip_comment(std::string_view line);

// Line readers: each consumes one line.
std::string read_raw(int n);
std::string read_text(int n);
std::int16_t read_number();
bool read_flag();
void read_saved(support::saved_text& p);
// read_text(255) into command_word, where the caller may look at the skipped line.
void skip_line();
void skip_lines(int count);

// Field readers: values separated by commas; lines beginning with comment_char skipped.
std::string read_field(int max);
std::string read_dir_field();
std::int16_t read_number_field();

}  // namespace caller
