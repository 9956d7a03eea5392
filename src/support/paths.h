// Path operations on DOS-style names; every result is at most 50 characters.
#pragma once

#include <string>
#include <string_view>

namespace support {

// dir, a backslash unless dir already ends with one, then name; upper-cased.
std::string path_join(std::string_view dir, std::string_view name);
// a + b + c without separators, upper-cased.
std::string path_concat(std::string_view a, std::string_view b, std::string_view c);
// The directory part of path without its trailing backslash.
std::string dir_part(std::string_view path);
// The file name and extension of a DOS path (one with a drive, a leading backslash, or of
// at most two characters); any other path unchanged.
std::string file_part(std::string_view path);

}  // namespace support
