// Display files: the sysop's screens, shown in the variant that suits the caller.
#pragma once

#include <string_view>

namespace display {

// Shows the named file (at most its first 50 characters are used); a missing file shows
// nothing and is not an error.
void show_display_file(std::string_view name);
// Shows a help file, with its topic prompts.
void show_help_file(std::string_view name);

}  // namespace display
