// DOS memory blocks for buffers that live for one operation (display, copy, configuration),
// each held by an owner that gives it back to DOS when it is freed, reassigned or goes out
// of scope, so that no way out of an operation leaves a block taken.
#pragma once

#include <cstddef>
#include <cstdint>

namespace support {

class dos_block {
  public:
    constexpr dos_block() = default;
    dos_block(dos_block&& other) noexcept;
    dos_block& operator=(dos_block&& other) noexcept;
    dos_block(const dos_block&) = delete;
    dos_block& operator=(const dos_block&) = delete;
    ~dos_block();

    unsigned char* data() const { return bytes_; }
    std::uint32_t size() const { return size_; }  // as asked for
    explicit operator bool() const { return bytes_ != nullptr; }
    unsigned char& operator[](std::size_t i) const { return bytes_[i]; }

  private:
    friend dos_block dos_getmem(std::uint32_t size);
    friend void dos_freemem(dos_block& block);
    dos_block(unsigned char* bytes, std::uint32_t size) : bytes_(bytes), size_(size) {}

    unsigned char* bytes_ = nullptr;
    std::uint32_t size_ = 0;
};

// A zero-filled block of at least `size` bytes; when DOS has none that large, the program
// reports the largest free block and ends with exit code 99.
dos_block dos_getmem(std::uint32_t size);
// Gives the block back at once; the owner becomes empty.
void dos_freemem(dos_block& block);
// Size in bytes of the largest free block.
std::uint32_t dos_maxavail();

}  // namespace support
