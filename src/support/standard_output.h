// The program's standard output, which the local screen interprets as ANSI text: the
// screen installs its driver when it starts, so that every layer can write to it. Until
// then (and without a screen) the text goes nowhere.
#pragma once

#include <string_view>

namespace support {

inline void (*standard_output_driver)(std::string_view) = nullptr;

void standard_output(std::string_view text);
void standard_output_line(std::string_view text);

}  // namespace support
