#include "support/runtime_error.h"

#include <dlfcn.h>

#include "support/fatal.h"
#include "support/numbers.h"

namespace support {

std::string runtime_error_text(std::uint16_t code, std::uintptr_t address) {
    std::string text = "Runtime error: " + std::to_string(code) + " PC=" +
                       hex4(static_cast<std::uint16_t>(address >> 16)) + ":" +
                       hex4(static_cast<std::uint16_t>(address & 0xFFFF));
    if (text.size() > 128) text.resize(128);
    return text;
}

[[gnu::noinline]] void run_time_error(std::uint16_t code) {
    // The place is the return address into the failing caller, relative to the start of
    // the program's image, so the same fault always reports the same address.
    auto address = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(address), &info) && info.dli_fbase)
        address -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    fatal_error(runtime_error_text(code, address));
}

void check_io(int result) {
    if (result != 0) run_time_error(static_cast<std::uint16_t>(result));
}

}  // namespace support
