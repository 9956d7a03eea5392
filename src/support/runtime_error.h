// Run-time errors: a checked operation that fails ends the program through the fatal-error
// path with "Runtime error: N PC=SSSS:OOOO", N the error code and the place the address
// of the failing call within the program (as segment and offset of 64 KiB each).
#pragma once

#include <cstdint>
#include <string>

namespace support {

[[noreturn]] void run_time_error(std::uint16_t code);
// A checked I/O operation: a non-zero result is a run-time error with that code.
void check_io(int result);

// The message for an error code at an address.
std::string runtime_error_text(std::uint16_t code, std::uintptr_t address);

}  // namespace support
