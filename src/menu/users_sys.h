// PCBoard's version, its 14.5 USERS.SYS carried through, and the drop-file fault log.
#pragma once

#include <cstdint>
#include <string_view>

namespace menu {

// Sets pcb_version from PCBOARD.DAT in drop_path.
void check_pcboard_version();
// 0, or the error code of the create.
std::int16_t write_users_sys(std::string_view name);
// With io_status 0 nothing is written and the result is on; otherwise an entry in
// DRPFAULT.ERR. kind "1" reading, "2" writing.
bool log_drop_fault(std::string_view name, std::string_view kind);

}  // namespace menu
