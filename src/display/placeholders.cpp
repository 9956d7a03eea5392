// Placeholders for the display-file processor, until it lands: the named file is shown
// line by line as it stands, without variants, control lines, macros or page pausing; a
// help file is not shown.

#include <string>

#include "display/display_file.h"
#include "support/text_file.h"
#include "term/output.h"

namespace display {

void show_display_file(std::string_view name) {
    support::text_file f;
    support::assign_text(f, name.substr(0, 50));
    if (support::reset_text(f) != 0) return;
    while (!support::text_eof(f)) term::show_text_line(support::read_line(f));
    support::close_text(f);
}

void show_help_file(std::string_view) {}

}  // namespace display
