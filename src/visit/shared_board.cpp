#include "visit/shared_board.h"

#include <string>
#include <vector>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/lock_reach.h"
#include "platform/os/process.h"
#include "support/fatal.h"
#include "support/kept_writes.h"
#include "support/message_args.h"
#include "support/paths.h"
#include "support/strings.h"
#include "term/output.h"
#include "visit/visit_start.h"

namespace visit {

namespace {

// The files that the nodes of a PCBoard board share; empty names are left out.
std::vector<std::string> shared_files() {
    std::vector<std::string> files = {"."};
    for (const auto* name : {&caller::users_file, &caller::caller_log, &caller::node_status_file})
        if (!support::rtrim(support::saved_or_empty(*name)).empty())
            files.emplace_back(support::rtrim(support::saved_or_empty(*name)));
    return files;
}

// The directory of the host's files: PCBoard's system directory, or the drop file's.
std::string host_directory() {
    if (drop_kind == drop_file_kind::pcboard) return drop_path.str();
    return support::dir_part(drop_path.str());
}

}  // namespace

void refuse_machine_local_locks() {
    const bool several_nodes =
        caller::network || !support::saved_or_empty(caller::node_status_file).empty();
    if (!several_nodes || support::upcase_str(platform::get_env("PORTICO_LOCKS")) == "LOCAL")
        return;
    for (const std::string& file : shared_files()) {
        platform::host_name host = platform::map_dos_name(file);
        if (host.error) continue;  // its own error comes when it is opened
        platform::lock_reach reach = platform::lock_reach_of(host.path);
        if (reach.every_machine) continue;
        platform::last_host_error = 0;
        support::note_failed_file(file, "on " + reach.what + " at " + reach.mount_point +
                                            ", whose locks stay on this machine: " + reach.fix +
                                            "; PORTICO_LOCKS=local if every node runs here");
        // Nothing goes to the board's own files, whose locks cannot keep this line apart
        // from another machine's: the error's log is the node's $door.err.
        support::savestr(caller::caller_log, "");
        support::msg_arg2 = reach.fix;
        support::msg_arg3 = reach.mount_point;
        support::msg_arg4 = reach.what;
        support::report_error(
            "Locks on $3$ ($4$) stay on this machine: $2$, or set PORTICO_LOCKS=local");
    }
}

void start_on_shared_board() {
    support::keep_for_node(support::saved_or_empty(caller::node_name));
    if (drop_kind == drop_file_kind::pcboard)
        for (const std::string& file : shared_files()) support::note_board_file(file);
    platform::remove_dead_replacements(".");
    platform::remove_dead_replacements(host_directory());
    for (const std::string& note : support::write_kept()) term::show_and_log(note, false);
}

}  // namespace visit
