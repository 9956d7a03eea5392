// Display files: the sysop's screens, shown in the variant that suits the caller, with
// macros, colour codes, page pausing and, for help files, the topic search.
#pragma once

#include <cstdint>
#include <string_view>

namespace display {

enum class display_mode : std::uint8_t {
    plain = 1,    // control lines, then each line as it stands (macros while on)
    listing = 2,  // a ';' in the first column becomes a blank; every line with macros
    help = 4,     // control lines, then the topic headings and prompts
};

// Plain text is taken from the file in runs up to the next byte that means more; off,
// byte by byte (kept to compare with).
inline bool read_in_runs = true;

// The reader as at start-up.
void init_display_files();
// Shows the best variant of the named file (at most its first 50 characters are used);
// a missing file shows nothing and is not an error.
void display_file(std::string_view name, display_mode mode);
// Whether the caller has a variant of the named file to be shown.
bool display_file_exists(std::string_view name);
// display_file in plain mode.
void show_display_file(std::string_view name);
// display_file in help mode; a topic waiting in input_line is looked up first.
void show_help_file(std::string_view name);

}  // namespace display
