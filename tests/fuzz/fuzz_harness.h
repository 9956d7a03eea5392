// What every fuzz target shares: each input is a case of its own, with every module reset
// on the test clock (so a pause costs nothing) in a scratch directory that is the current
// one, and the fatal path's exit thrown as fatal_exit, so that a fatal error, the
// program's ordinary answer to a bad file, is no finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct fatal_exit {};

// Every module reset with this command line; the scratch directory emptied.
void start_case(std::vector<std::string> args = {"PORTICO.CFG", "DOOR.SYS"});
// A file in the scratch directory (a relative name, directories made on the way).
void write_file(std::string_view name, std::string_view bytes);
std::string read_file(std::string_view name);
// fn, with a fatal error taken as the case's end.
template <typename Fn>
void run(Fn fn) {
    try {
        fn();
    } catch (const fatal_exit&) {}
}
std::string_view bytes_of(const std::uint8_t* data, std::size_t size);
// Ends the case as a finding: the message, then abort().
[[noreturn]] void fail(std::string_view what);

}  // namespace fuzz
