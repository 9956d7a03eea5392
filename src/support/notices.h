// Notices from the layers below the output path (the caller's time and settings, the
// line): what the caller and the sysop are told goes through the output path, which
// registers its writers here when it starts. Until it has, a notice is standard output.
#pragma once

#include <string_view>

namespace support {

struct notice_writers {
    void (*new_line)() = nullptr;
    void (*show_line)(std::string_view text) = nullptr;     // macros expanded, then a line end
    void (*show_and_log)(std::string_view text) = nullptr;  // shown, and in the caller log
};
inline notice_writers notice_output;

void notice_new_line();
void notice_line(std::string_view text);
void notice_and_log(std::string_view text);

}  // namespace support
