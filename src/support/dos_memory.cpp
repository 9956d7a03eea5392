#include "support/dos_memory.h"

#include <cstring>
#include <string>

#include "platform/dos_memory.h"
#include "platform/process.h"
#include "support/standard_output.h"

namespace support {

dos_block dos_getmem(std::uint32_t size) {
    std::uint32_t paragraphs = static_cast<std::uint32_t>((static_cast<std::uint64_t>(size) + 15) / 16);
    dos_block block = platform::allocate_paragraphs(paragraphs);
    if (!block) {
        support::standard_output("\r\n");
        support::standard_output_line("dos_getmem: Can't allocate " + std::to_string(size) +
                                   " bytes.");
        support::standard_output_line("Largest available block is " +
                                   std::to_string(dos_maxavail()) + " bytes.");
        platform::exit_process(99);
    }
    std::memset(block, 0, static_cast<std::size_t>(paragraphs) * 16);
    return block;
}

void dos_freemem(dos_block& block) {
    if (!block) return;
    platform::free_paragraphs(block);
    block = nullptr;
}

std::uint32_t dos_maxavail() { return platform::largest_free_paragraphs() * 16; }

}  // namespace support
