// DRPFAULT.ERR: what went wrong with a drop file, in three lines per fault; and the end of
// a visit whose drop file cannot be read or is no drop file at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace visit {

constexpr std::string_view drop_fault_log_name = "DRPFAULT.ERR";

// Why the drop file was refused, for the console and standard error; empty while it is not.
inline std::string drop_refusal;
// The refused file as the host is told of it (support::file_report); empty for none.
inline std::string drop_refusal_report;

// With io_status 0 nothing is written and the result is on (no fault pending); otherwise
// an entry is appended and the result is off. kind "1" reading, "2" writing.
bool log_drop_fault(std::string_view name, std::string_view kind);
// The class, ": " and the message of an error code.
std::string error_text(std::int16_t code);

// The drop file's fault, with io_status the code: logged, and (but in a LOCAL start,
// which serves the sysop without the file's caller) the visit is not to begin.
void refuse_drop_file(std::string_view name, std::int16_t code, std::string_view reason);
// The reason a file that could not be opened or read gives, naming the DRIVE_X variable
// to set when its drive is not mapped.
std::string read_failure(std::string_view name, std::int16_t code);
// The second argument names no drop file Portico reads and no PCBoard system directory
// (one that holds PCBOARD.SYS or PCBOARD.DAT): the visit is not to begin, LOCAL or not.
void refuse_unknown_host(std::string_view argument);
// Ends a visit whose drop file was refused: the reason on the console and on standard
// error (unless that is the caller's line), exit code 99. Nothing is written back.
[[noreturn]] void end_refused_visit();

}  // namespace visit
