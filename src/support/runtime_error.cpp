#include "support/runtime_error.h"

#include <dlfcn.h>

#include "support/dos_files.h"
#include "support/fatal.h"
#include "support/numbers.h"

namespace support {

namespace {

// The codes of a failed operation on a file: DOS's own, and the I/O errors from 100 on;
// the memory codes (7 to 9) and the run-time errors from 200 on concern no file.
bool concerns_a_file(std::uint16_t code) { return code < 200 && (code < 7 || code > 9); }

// What a code means, for a failure that left no reason of the system's.
std::string_view code_meaning(std::uint16_t code) {
    switch (code) {
        case 2: return "file not found";
        case 3: return "path not found";
        case 4: return "too many open files";
        case 5: return "access denied";
        case 100: return "read error";
        case 101: return "write error";
        default: return "DOS error";
    }
}

}  // namespace

std::string runtime_error_text(std::uint16_t code, std::uintptr_t address) {
    std::string text = "Runtime error: " + std::to_string(code) +
                       " PC=" + hex4(static_cast<std::uint16_t>(address >> 16)) + ":" +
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
    if (concerns_a_file(code) && !current_file_name.empty())
        note_failed_file(current_file_name, code_meaning(code));
    fatal_error(runtime_error_text(code, address));
}

void check_io(int result) {
    if (result != 0) run_time_error(static_cast<std::uint16_t>(result));
}

}  // namespace support
