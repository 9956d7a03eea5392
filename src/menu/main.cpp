// Portico, the door menu.
#include <sys/mman.h>

#include <cstdint>

#include "menu/command_line.h"
#include "platform/os/crash_signals.h"
#include "platform/os/process.h"
#include "support/fatal.h"

// The program's text, as the linker bounds it.
extern "C" char __executable_start, etext;

int main(int argc, char** argv) {
    // A visit runs a small part of the program's text: advised so, the kernel brings in
    // less around each page that runs, and every node's resident set is that much smaller.
    const auto from = reinterpret_cast<std::uintptr_t>(&__executable_start) & ~std::uintptr_t{4095};
    const auto to = reinterpret_cast<std::uintptr_t>(&etext);
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_RANDOM);
    // Before anything can crash: the error log of a crash is that of every fatal error.
    platform::catch_crash_signals(support::error_log_name);
    platform::start_process(argc, argv);
    menu::run_command_line();
}
