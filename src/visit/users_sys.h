// PCBoard's version, and for version 14.5 its USERS.SYS, carried through whole: read at
// start and written back at exit byte for byte but for header byte 39.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace visit {

// USERS.SYS as read: the header, four blocks whose sizes the header gives, and whatever
// follows them. Each block holds the bytes the read obtained, so a file shorter than its
// header promises goes back as exactly the bytes read; a fixed block larger than usual is
// held whole.
struct users_sys_image {
    std::vector<std::uint8_t> header;  // 40 bytes
    std::array<std::vector<std::uint8_t>, 4> blocks;
    std::vector<std::uint8_t> rest;  // the bytes after the blocks
};
inline users_sys_image users_sys;
// A file with more than this behind its blocks is not held (it is never written back).
constexpr std::size_t users_sys_rest_limit = 1 << 20;

// Sets pcb_version from the first line of PCBOARD.DAT in drop_path.
void check_pcboard_version();
// 0, or the error code of the open (8 for a file too large to hold); read errors after
// the open are run-time errors.
std::int16_t read_users_sys(std::string_view name);
// Written whole or not at all: 0, or the I/O result (5 read-only, 101 a failed write).
std::int16_t write_users_sys(std::string_view name);

}  // namespace visit
