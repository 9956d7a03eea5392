// Path operations on DOS-style names and Linux paths.
#pragma once

#include <string>
#include <string_view>

namespace support {

// dir, a backslash unless dir already ends with one, then name; upper-cased, at most 50
// characters.
std::string path_join(std::string_view dir, std::string_view name);
// a + b + c without separators, upper-cased, at most 50 characters.
std::string path_concat(std::string_view a, std::string_view b, std::string_view c);
// The directory part of path: what comes before its last '\' or '/', or without one its
// drive ("C:"); empty for a bare name.
std::string dir_part(std::string_view path);
// The file name and extension: what follows the last '\' or '/', or without one the drive.
std::string file_part(std::string_view path);

}  // namespace support
