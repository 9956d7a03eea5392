/*
 * Hands out zeroed memory in 16-byte paragraphs, each block held by one movable owner. Destructor,
 * move assignment and early release all go through dos_freemem, which empties the owner so that a
 * block is freed once.
 */
#include "support/dos_memory.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/dos/dos_memory.h"
#include "platform/os/process.h"
#include "support/standard_output.h"

namespace support {

// The source is left empty, so its destructor frees nothing.
dos_block::dos_block(dos_block&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

dos_block& dos_block::operator=(dos_block&& other) noexcept {
    // Without this test, a self-move would free the block it is meant to keep.
    if (this != &other) {
        dos_freemem(*this);
        bytes_ = std::exchange(other.bytes_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

dos_block::~dos_block() { dos_freemem(*this); }

dos_block dos_getmem(std::uint32_t size) {
    // Rounds up to whole paragraphs, so 100 bytes take 7 (112 bytes). The 64-bit sum keeps sizes
    // near the 32-bit limit from wrapping.
    std::uint32_t paragraphs =
        static_cast<std::uint32_t>((static_cast<std::uint64_t>(size) + 15) / 16);
    unsigned char* block = platform::allocate_paragraphs(paragraphs);
    if (!block) {
        support::standard_output("\r\n");
        support::standard_output_line("dos_getmem: Can't allocate " + std::to_string(size) +
                                      " bytes.");
        support::standard_output_line("Largest available block is " +
                                      std::to_string(dos_maxavail()) + " bytes.");
        platform::exit_process(99);
    }
    std::memset(block, 0, static_cast<std::size_t>(paragraphs) * 16);
    return dos_block(block, size);
}

void dos_freemem(dos_block& block) {
    if (!block.bytes_) return;
    platform::free_paragraphs(block.bytes_);
    block.bytes_ = nullptr;
    block.size_ = 0;
}

std::uint32_t dos_maxavail() { return platform::largest_free_paragraphs() * 16; }

}  // namespace support
