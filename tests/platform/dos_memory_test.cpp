// The DOS memory pool's size from DOSMEM: a size the pool can take, or the default with a
// warning, never an allocation that ends the program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/dos_memory.h"

namespace {

TEST(DosMemory, PoolSizeFromDosmemWithinTheMegabyte) {
    struct size_case {
        const char* dosmem;  // null: unset
        std::uint32_t paragraphs;
        bool warned;
    };
    constexpr std::uint32_t fallback = platform::default_pool_bytes / 16;
    const size_case cases[] = {
        {nullptr, fallback, false},
        {"1024", 64, false},
        {"1030", 64, false},  // whole paragraphs only
        {"0", 0, false},
        {"1048576", 65536, false},
        {"1048577", fallback, true},
        {"", fallback, false},
        {"-16", fallback, true},
        {"16 ", fallback, true},
        {"0x400", fallback, true},
        {"512k", fallback, true},
        {"99999999999999999999999", fallback, true},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.dosmem ? c.dosmem : "unset");
        if (c.dosmem)
            ::setenv("DOSMEM", c.dosmem, 1);
        else
            ::unsetenv("DOSMEM");
        platform::init_dos_memory();
        EXPECT_EQ(platform::largest_free_paragraphs(), c.paragraphs);
        EXPECT_EQ(!platform::dos_memory_warning.empty(), c.warned) << platform::dos_memory_warning;
    }
    ::unsetenv("DOSMEM");
    platform::init_dos_memory();
}

}  // namespace
