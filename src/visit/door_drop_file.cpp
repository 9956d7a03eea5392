#include "visit/door_drop_file.h"

#include "visit/callinfo.h"
#include "visit/door32_sys.h"
#include "visit/door_sys.h"
#include "visit/drop_file_steps.h"
#include "visit/sfdoors.h"
#include "visit/userinfo.h"

namespace visit {

std::string_view drop_file_title(drop_file_kind kind) {
    switch (kind) {
        case drop_file_kind::door_sys: return "DOOR.SYS";
        case drop_file_kind::door32_sys: return "DOOR32.SYS";
        case drop_file_kind::sfdoors_dat: return "SFDOORS.DAT";
        case drop_file_kind::callinfo_bbs: return "CALLINFO.BBS";
        case drop_file_kind::userinfo_dat: return "USERINFO.DAT";
        case drop_file_kind::pcboard: break;
    }
    return {};
}

bool write_drop_copy(const std::string& path) {
    drop_copy_name = path;
    io_status = 1;
    switch (drop_kind) {
        case drop_file_kind::door_sys: write_door_sys(); break;
        case drop_file_kind::door32_sys: write_door32_sys(); break;
        case drop_file_kind::sfdoors_dat: write_sfdoors(); break;
        case drop_file_kind::callinfo_bbs: write_callinfo(); break;
        case drop_file_kind::userinfo_dat: write_userinfo(); break;
        case drop_file_kind::pcboard: break;
    }
    drop_copy_name.clear();
    return io_status == 0;
}

}  // namespace visit
