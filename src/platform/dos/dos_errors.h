// The DOS error codes the platform's DOS services answer with, by the names DOS gives them.
#pragma once

#include <cstdint>

namespace platform {

constexpr std::uint16_t dos_file_not_found = 2;
constexpr std::uint16_t dos_path_not_found = 3;
constexpr std::uint16_t dos_too_many_open_files = 4;
constexpr std::uint16_t dos_access_denied = 5;  // also a lock another process holds
constexpr std::uint16_t dos_invalid_handle = 6;
constexpr std::uint16_t dos_out_of_memory = 8;
constexpr std::uint16_t dos_invalid_access_code = 12;
constexpr std::uint16_t dos_invalid_drive = 15;
constexpr std::uint16_t dos_not_same_device = 17;
// A lock the file system would not take for a reason other than another holder's (no lock
// manager, a server gone): the file cannot be shared safely.
constexpr std::uint16_t dos_sharing_buffer_exceeded = 36;
constexpr std::uint16_t dos_general_failure = 31;  // a host error DOS has no name for

}  // namespace platform
