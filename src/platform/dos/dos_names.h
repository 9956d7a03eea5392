// DOS file names on a Linux file system. A backslash is a '/'; a drive prefix X: maps
// through the environment variable DRIVE_X (a drive without a mapping is DOS error 15);
// a name that starts with '/' is a host path; anything else is relative to the current
// directory. Each component is looked up without regard to case (an exact match wins,
// otherwise the first case-insensitive match in sorted order), because the program
// upper-cases its file names and Linux file systems are case-sensitive. A component that
// does not exist keeps the spelling it was given, so a new file takes the name as given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_errors.h"

namespace platform {

struct host_name {
    std::uint16_t error = 0;  // 0, or dos_invalid_drive
    std::string path;
};

host_name map_dos_name(std::string_view dos_name);

// ASCII letters compared without regard to case; every other byte exactly.
bool same_name_ignoring_case(std::string_view a, std::string_view b);

}  // namespace platform
