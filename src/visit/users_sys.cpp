/*
 * Tells the PCBoard generation from the first line of PCBOARD.DAT and keeps USERS.SYS in memory
 * for the length of the visit. The version check loads the file into the shared users_sys: the
 * header comes first, because the sizes of the four blocks are computed from it, then the blocks,
 * then the rest. Writing joins the same pieces in the same order. When the image cannot be loaded,
 * the version falls back to pcb_14x, and the exit then leaves USERS.SYS alone.
 */
#include "visit/users_sys.h"

#include <string>

#include "caller/caller_state.h"
#include "support/raw_file.h"
#include "support/runtime_error.h"
#include "support/text_file.h"
#include "support/whole_file.h"
#include "visit/visit_start.h"

namespace visit {

namespace {

constexpr std::size_t header_size = 40;
constexpr std::size_t read_marker = 39;  // set to 1 once the file was read
constexpr std::int16_t too_large = 8;    // DOS: not enough memory

// Low byte first: bytes 0x34, 0x12 give 0x1234. A word beyond the end of a short header counts as
// 0.
std::uint16_t header_word(std::size_t offset) {
    const auto& h = users_sys.header;
    return offset + 1 < h.size() ? static_cast<std::uint16_t>(h[offset] | (h[offset + 1] << 8)) : 0;
}

// The blocks' sizes, in 16 bits as the host computes them (in unsigned arithmetic: the
// words promoted to int would overflow).
std::array<std::uint16_t, 4> block_sizes() {
    auto word = [](std::size_t offset) { return static_cast<std::uint32_t>(header_word(offset)); };
    // The casts keep the low 16 bits: words of 300 and 300 at offsets 10 and 12 multiply to 90000,
    // which becomes a block of 24464 bytes.
    return {header_word(6), static_cast<std::uint16_t>(word(8) * 4u),
            static_cast<std::uint16_t>(word(10) * word(12)),
            static_cast<std::uint16_t>(word(31) + word(33))};
}

std::vector<std::uint8_t> read_block(int handle, std::uint16_t size) {
    std::vector<std::uint8_t> block(size);
    // A size of 0 gives an empty block without touching the file.
    int got = size ? support::raw_read(handle, block.data(), size) : 0;
    if (got < 0) support::run_time_error(100);
    block.resize(static_cast<std::size_t>(got));
    return block;
}

// What follows the blocks, up to the bound; false when the file holds more than that.
bool read_rest(int handle, std::vector<std::uint8_t>& rest) {
    rest.clear();
    std::vector<std::uint8_t> chunk = read_block(handle, 32768);
    while (!chunk.empty()) {
        // Tested before the append, so rest never outgrows the limit: 32 chunks of 32768 bytes
        // just fit, and one byte more is refused.
        if (rest.size() + chunk.size() > users_sys_rest_limit) return false;
        rest.insert(rest.end(), chunk.begin(), chunk.end());
        chunk = read_block(handle, 32768);
    }
    return true;
}

}  // namespace

void check_pcboard_version() {
    if (caller::end_requested) return;
    support::text_file dat;
    support::assign_text(dat, drop_path.str() + "\\PCBOARD.DAT");
    io_status = static_cast<std::int16_t>(support::reset_text(dat));
    if (io_status != 0) return;
    std::string first = support::text_eof(dat) ? std::string() : support::read_line(dat);
    support::close_text(dat);
    for (std::string_view v : {"14.0", "14.1", "14.2"})
        if (first.find(v) != std::string::npos) pcb_version = pcboard_version::pcb_14x;
    // A first line that also holds one of the three older numbers stays pcb_14x.
    if (pcb_version == pcboard_version::pcb_none && first.find("14.5") != std::string::npos)
        pcb_version = pcboard_version::pcb_145;
    if (pcb_version != pcboard_version::pcb_145) return;
    if (read_users_sys(drop_path.str() + "\\USERS.SYS") == 0 &&
        users_sys.header.size() > read_marker)
        users_sys.header[read_marker] = 1;
    else
        pcb_version = pcboard_version::pcb_14x;
}

std::int16_t read_users_sys(std::string_view name) {
    int handle = -1;
    std::uint16_t error = support::raw_reset(name, handle);
    if (error) return static_cast<std::int16_t>(error);
    users_sys.header = read_block(handle, header_size);
    std::array<std::uint16_t, 4> sizes = block_sizes();
    for (std::size_t i = 0; i < sizes.size(); ++i)
        users_sys.blocks[i] = read_block(handle, sizes[i]);
    bool whole = read_rest(handle, users_sys.rest);
    support::raw_close(handle);
    if (!whole) {
        // Drops the partly filled image, so that no truncated copy is left in users_sys.
        users_sys = users_sys_image{};
        return too_large;
    }
    return 0;
}

std::int16_t write_users_sys(std::string_view name) {
    std::string bytes(users_sys.header.begin(), users_sys.header.end());
    for (const auto& block : users_sys.blocks) bytes.append(block.begin(), block.end());
    bytes.append(users_sys.rest.begin(), users_sys.rest.end());
    return static_cast<std::int16_t>(support::write_whole_file(name, bytes));
}

}  // namespace visit
