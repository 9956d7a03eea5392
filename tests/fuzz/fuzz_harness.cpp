#include "fuzz_harness.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "menu/startup.h"
#include "platform/os/clock.h"
#include "platform/os/process.h"

namespace fuzz {

namespace {

std::filesystem::path scratch;
bool hook_armed = false;  // exit_process takes the hooks it runs: armed again after a throw

void throw_fatal() {
    hook_armed = false;
    throw fatal_exit{};
}

// libFuzzer ends a timed run with exit(): the scratch directory goes with it.
void remove_scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

void start_case(std::vector<std::string> args) {
    if (scratch.empty()) {
        char pattern[] = "/tmp/portico-fuzz-XXXXXX";
        if (!::mkdtemp(pattern)) fail("no scratch directory");
        scratch = pattern;
        std::atexit(remove_scratch);
        ::setenv("LOCALCON", "none", 1);
        for (const char* name : {"WIKDEBUG", "CAPFILE", "COMLINK", "DOSMEM", "RETRY_COUNT"})
            ::unsetenv(name);
        ::setenv("RETRY_COUNT", "1", 1);
    }
    std::error_code ignored;
    std::filesystem::current_path(scratch);
    for (const auto& entry : std::filesystem::directory_iterator(scratch))
        std::filesystem::remove_all(entry.path(), ignored);
    platform::use_test_clock(2026, 12, 21, 12, 0, 0);
    platform::set_command_line(std::move(args));
    menu::init_modules();
    // The fatal path ends through exit_process, which runs the exit hooks: the newest
    // throws before the process could end.
    if (!hook_armed) platform::add_exit_hook(throw_fatal);
    hook_armed = true;
}

void write_file(std::string_view name, std::string_view bytes) {
    std::filesystem::path p = scratch / std::string(name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(std::string_view name) {
    std::ifstream in(scratch / std::string(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

void fail(std::string_view what) {
    std::fprintf(stderr, "finding: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

}  // namespace fuzz
