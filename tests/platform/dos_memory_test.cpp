// The DOS memory pool's size from DOSMEM: a size the pool can take, or the default with a
// warning, never an allocation that ends the program.
#include "platform/dos_memory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace {

TEST(DosMemory, PoolSizeFromDosmem) {
    struct size_case {
        const char* value;
        std::size_t bytes;
        bool warned;
    };
    const std::string too_large = std::to_string(platform::largest_pool_bytes + 16);
    const size_case cases[] = {
        {nullptr, platform::default_pool_bytes, false},
        {"1024", 1024, false},
        {"99999999999999999999999", platform::default_pool_bytes, true},
        {too_large.c_str(), platform::default_pool_bytes, true},
        {"-1", platform::default_pool_bytes, true},
        {"512k", platform::default_pool_bytes, true},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            ::setenv("DOSMEM", c.value, 1);
        else
            ::unsetenv("DOSMEM");
        platform::init_dos_memory();
        EXPECT_EQ(platform::largest_free_paragraphs(), c.bytes / 16);
        EXPECT_EQ(!platform::dos_memory_warning.empty(), c.warned) << platform::dos_memory_warning;
    }
    ::unsetenv("DOSMEM");
    platform::init_dos_memory();
}

}  // namespace
