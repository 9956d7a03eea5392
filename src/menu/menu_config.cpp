/*
 * Loads the menu's settings, one text line each, and turns the batch file setting into the name
 * that is really written.
 */
#include "menu/menu_config.h"

#include <string>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "support/runtime_error.h"
#include "support/strings.h"
#include "support/text_file.h"

namespace menu {


void read_menu_config() {
    support::text_file f;
    support::assign_text(f, caller::config_file);
    support::check_io(support::reset_text(f));
    // A file with fewer lines leaves the remaining settings empty, replacing what they held
    // before.
    for (support::pstr<255>* setting : menu_settings)
        *setting = support::text_eof(f) ? std::string() : support::read_line(f);
    support::close_text(f);
}

void name_host_batch() {
    std::string batch = support::upcase_str(host_batch);
    // On a multi-node board with node name 3, "door.bat" becomes "DOOR", then "DOOR3" and at last
    // "DOOR3.BAT".
    if (batch.find(".BAT") != std::string::npos) batch.erase(batch.find('.'));
    if (caller::network) batch += support::saved_or_empty(caller::node_name);
    host_batch = batch + ".BAT";
}

}  // namespace menu
