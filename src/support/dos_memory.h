// DOS memory blocks for buffers that live for one operation (display, copy, configuration).
#pragma once

#include <cstdint>

namespace support {

using dos_block = unsigned char*;

// A zero-filled block of at least `size` bytes; when DOS has none that large, the program
// reports the largest free block and ends with exit code 99.
dos_block dos_getmem(std::uint32_t size);
// Gives the block back; the reference becomes absent.
void dos_freemem(dos_block& block);
// Size in bytes of the largest free block.
std::uint32_t dos_maxavail();

}  // namespace support
