/*
 * Puts the shared caller globals into their start-up state: fixed defaults first, then values from
 * the command line and environment. The order matters, as an empty third argument keeps the
 * default exit_mode. Running it after the host's records are loaded would wipe them.
 */
#include "caller/caller_state.h"

#include <cstring>

#include "caller/pcboard_dat.h"
#include "platform/os/process.h"
#include "support/paths.h"

namespace caller {

void init_caller_state() {
    kit_version = "3.40 of 04-01-91";
    program_name = "Transom";

    // Blanks the whole record, so it has to come before the display flag and speeds set below.
    std::memset(&pcbsys, ' ', sizeof pcbsys);
    pcbsys_extra.fill(0);
    pcbsys_len1 = sizeof(pcbsys_rec);
    pcbsys_len2 = 0;
    std::memset(&user, 0, sizeof user);
    std::memset(&user_as_read, 0, sizeof user_as_read);
    reset_pcboard_settings();
    command_number = 0;
    input_line.clear();
    exit_mode = '-';
    no_pause = false;
    page_length_given = false;
    end_requested = false;
    local_mode = true;
    graphics_on = false;
    com_port = 0;
    start_dir.clear();
    play_dir.clear();
    baud_text.clear();
    caller_name.clear();
    first_name.clear();
    language.clear();
    security_level = 0;
    current_conference = 0;

    // An image never read from a host still says: display on, local, 19200.
    pcbsys.display_flag = {'-', '1'};
    set_field(pcbsys.connect_speed, "Local");
    set_field(pcbsys.port_speed, "19200");

    protocol_index = -99;
    activity_code = '0';

    config_file = platform::arg(1);
    system_dir = platform::arg(2);
    // Tests length alone, so ABC also becomes AB; done before the two paths below are built from
    // it.
    if (system_dir.size() == 3) system_dir.truncate(2);  // C:\ becomes C:

    command_word = platform::arg(3);
    if (!command_word.empty()) exit_mode = command_word[0];
    // XG gives exit_mode X and no pauses; X, Xg or XGG keeps them.
    no_pause = command_word.size() == 2 && command_word[1] == 'G';

    support::savestr(caller_log, "");

    door_bat_path = support::path_join(system_dir, "$DOOR.BAT");
    pcbsys_path = support::path_join(system_dir, "PCBOARD.SYS");
    comspec = platform::get_env("COMSPEC");
}

}  // namespace caller
