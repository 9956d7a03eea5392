// The sysop's console: where the program's standard output is shown.
#pragma once

#include <string_view>

namespace platform {

// Writes the bytes to the process's standard output, whole.
void console_write(std::string_view bytes);

}  // namespace platform
