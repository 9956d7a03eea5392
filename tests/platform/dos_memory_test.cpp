// The DOS memory pool's size, from DOSMEM.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos_memory.h"

namespace {

TEST(DosMemory, PoolSizeFromDosmemWithinTheMegabyte) {
    struct size_case {
        const char* dosmem;  // null: unset
        std::uint32_t paragraphs;
    };
    constexpr std::uint32_t fallback = platform::default_pool_bytes / 16;
    const size_case cases[] = {
        {nullptr, fallback},   {"1024", 64},         {"1030", 64},  // whole paragraphs only
        {"0", 0},              {"1048576", 65536},   {"1048577", fallback},
        {"", fallback},        {"-16", fallback},    {"16 ", fallback},
        {"0x400", fallback},   {"99999999999999999999999", fallback},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.dosmem ? c.dosmem : "unset");
        if (c.dosmem)
            ::setenv("DOSMEM", c.dosmem, 1);
        else
            ::unsetenv("DOSMEM");
        platform::init_dos_memory();
        EXPECT_EQ(platform::largest_free_paragraphs(), c.paragraphs);
    }
    ::unsetenv("DOSMEM");
    platform::init_dos_memory();
}

}  // namespace
