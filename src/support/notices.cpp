/*
 * Passes each notice to its writer in notice_output; the three pointers are tested separately, so
 * one that is not registered falls back to standard output.
 */
#include "support/notices.h"

#include "support/standard_output.h"

namespace support {

void notice_new_line() {
    if (notice_output.new_line)
        notice_output.new_line();
    else
        standard_output("\r\n");
}

void notice_line(std::string_view text) {
    if (notice_output.show_line)
        notice_output.show_line(text);
    else
        standard_output_line(text);
}

void notice_and_log(std::string_view text) {
    if (notice_output.show_and_log)
        notice_output.show_and_log(text);
    else
        standard_output_line(text);
}

}  // namespace support
