#include "visit/users_sys.h"

#include <string>

#include "caller/caller_state.h"
#include "support/raw_file.h"
#include "support/runtime_error.h"
#include "support/text_file.h"
#include "visit/visit_start.h"

namespace visit {

namespace {

constexpr std::size_t header_size = 40;
constexpr std::size_t read_marker = 39;  // set to 1 once the file was read

std::uint16_t header_word(std::size_t offset) {
    const auto& h = users_sys.header;
    return offset + 1 < h.size() ? static_cast<std::uint16_t>(h[offset] | (h[offset + 1] << 8)) : 0;
}

// The blocks' sizes, in 16 bits as the host computes them.
std::array<std::uint16_t, 4> block_sizes() {
    return {header_word(6), static_cast<std::uint16_t>(header_word(8) * 4),
            static_cast<std::uint16_t>(header_word(10) * header_word(12)),
            static_cast<std::uint16_t>(header_word(31) + header_word(33))};
}

std::vector<std::uint8_t> read_block(int handle, std::uint16_t size) {
    std::vector<std::uint8_t> block(size);
    int got = size ? support::raw_read(handle, block.data(), size) : 0;
    if (got < 0) support::run_time_error(100);
    block.resize(static_cast<std::size_t>(got));
    return block;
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
    for (std::size_t i = 0; i < sizes.size(); ++i) users_sys.blocks[i] = read_block(handle, sizes[i]);
    support::raw_close(handle);
    return 0;
}

std::int16_t write_users_sys(std::string_view name) {
    int handle = -1;
    std::uint16_t error = support::raw_rewrite(name, handle);
    if (error) return static_cast<std::int16_t>(error);
    auto put = [handle](const std::vector<std::uint8_t>& bytes) {
        if (!bytes.empty() &&
            support::raw_write(handle, bytes.data(), static_cast<std::uint16_t>(bytes.size())) !=
                static_cast<int>(bytes.size()))
            support::run_time_error(101);
    };
    put(users_sys.header);
    for (const auto& block : users_sys.blocks) put(block);
    support::raw_close(handle);
    return 0;
}

}  // namespace visit
