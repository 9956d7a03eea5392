// DRPFAULT.ERR: what went wrong with a drop file, in three lines per fault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace menu {

constexpr std::string_view drop_fault_log_name = "DRPFAULT.ERR";

// With io_status 0 nothing is written and the result is on (no fault pending); otherwise
// an entry is appended and the result is off. kind "1" reading, "2" writing.
bool log_drop_fault(std::string_view name, std::string_view kind);
// The class, ": " and the message of an error code.
std::string error_text(std::int16_t code);

}  // namespace menu
