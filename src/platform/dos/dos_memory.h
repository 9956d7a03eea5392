// DOS memory: a fixed pool handed out in 16-byte paragraphs, so that the largest free
// block is a real figure and the low-memory paths can be tried. The pool holds 512 KiB
// unless DOSMEM gives its size in bytes, at most the megabyte a DOS program addresses (a
// DOSMEM that is no such number leaves the default).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

constexpr std::size_t default_pool_bytes = 512 * 1024;
constexpr std::size_t max_pool_bytes = 1024 * 1024;

// Why DOSMEM was not taken (not a number, or above max_pool_bytes); empty when it was
// taken or is unset. The pool then has its default size.
inline std::string dos_memory_warning;

// Empties the pool and sizes it from DOSMEM.
void init_dos_memory();
// A block of `paragraphs` paragraphs, or null when no free block is that large.
unsigned char* allocate_paragraphs(std::uint32_t paragraphs);
void free_paragraphs(unsigned char* block);
// The largest free block, in paragraphs.
std::uint32_t largest_free_paragraphs();

}  // namespace platform
