#include "menu/menu_config.h"

#include <string>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "support/runtime_error.h"
#include "support/strings.h"
#include "support/text_file.h"

namespace menu {

// Without the blanks around it (no host runs "DOOR .BAT"), upper-cased; cut before its
// first full stop when it names a .BAT (the stop may lie in a directory name); the node on
// a multi-node board; then ".BAT".
static std::string normalise_host_batch(std::string_view name) {
    std::string batch = support::upcase_str(support::ltrim(support::rtrim(name)));
    if (batch.find(".BAT") != std::string::npos) batch.erase(batch.find('.'));
    if (caller::network) batch += support::saved_or_empty(caller::node_name);
    return batch + ".BAT";
}

void read_menu_config() {
    support::text_file f;
    support::assign_text(f, caller::config_file);
    support::check_io(support::reset_text(f));
    for (support::pstr<255>* setting : menu_settings)
        *setting = support::text_eof(f) ? std::string() : support::read_line(f);
    host_batch = normalise_host_batch(host_batch);
    support::close_text(f);
}

}  // namespace menu
