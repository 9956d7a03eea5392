#include "platform/dos/dos_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "platform/os/checked_number.h"
#include "platform/os/process.h"

namespace platform {

namespace {
// The pool is mapped once at the largest size and never filled: the kernel gives it a page
// when a block first uses it, so a visit is resident only for the blocks it has used. It
// is never unmapped: a block owned by a variable of static storage goes back at exit, and
// one kept across a new start of the module must still point into it.
unsigned char* pool = nullptr;
std::size_t pool_bytes = 0;  // of the map, the part that the pool has now
std::map<std::uint32_t, std::uint32_t>& used =
    *new std::map<std::uint32_t, std::uint32_t>;  // first paragraph -> paragraphs

std::uint32_t pool_paragraphs() { return static_cast<std::uint32_t>(pool_bytes / 16); }

// The pool emptied to `bytes`, its pages given back (they read as zeros when used again).
void reset_pool(std::size_t bytes) {
    if (!pool) {
        void* p = ::mmap(nullptr, max_pool_bytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED) pool = static_cast<unsigned char*>(p);
    } else {
        ::madvise(pool, max_pool_bytes, MADV_DONTNEED);
    }
    pool_bytes = pool ? bytes : 0;  // without the map, every allocation fails as on a full PC
}
}  // namespace

void init_dos_memory() {
    std::size_t bytes = default_pool_bytes;
    std::string v = get_env("DOSMEM");
    std::optional<std::size_t> asked = parse_number<std::size_t>(v);
    dos_memory_warning.clear();
    if (asked && *asked <= max_pool_bytes)
        bytes = *asked;
    else if (!v.empty())
        dos_memory_warning = "DOSMEM=" + v + " is not a size of at most " +
                             std::to_string(max_pool_bytes) + " bytes: ignored";
    reset_pool(bytes / 16 * 16);
    used.clear();
}

unsigned char* allocate_paragraphs(std::uint32_t paragraphs) {
    // An empty request still takes a paragraph, so that every block has its own place.
    if (paragraphs == 0) paragraphs = 1;
    std::uint32_t start = 0;  // first fit, lowest address first
    for (auto [first, size] : used) {
        if (first - start >= paragraphs) break;
        start = first + size;
    }
    if (start + static_cast<std::uint64_t>(paragraphs) > pool_paragraphs()) return nullptr;
    used[start] = paragraphs;
    return pool + static_cast<std::size_t>(start) * 16;
}

void free_paragraphs(unsigned char* block) {
    if (!block) return;
    used.erase(static_cast<std::uint32_t>((block - pool) / 16));
}

std::uint32_t largest_free_paragraphs() {
    std::uint32_t largest = 0, start = 0;
    for (auto [first, size] : used) {
        largest = std::max(largest, first - start);
        start = first + size;
    }
    return std::max(largest, pool_paragraphs() - start);
}

}  // namespace platform
