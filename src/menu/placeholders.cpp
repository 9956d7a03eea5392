// Placeholders for the door menu's pieces that land later. Each says on the console that
// it ran, so a sysop trying the program sees what is not there yet.

#include <string>

#include "display/display_file.h"
#include "menu/callinfo.h"
#include "menu/door_menu.h"
#include "menu/door_sys.h"
#include "menu/menu_config.h"
#include "menu/sfdoors.h"
#include "menu/startup.h"
#include "menu/usage_log.h"
#include "menu/userinfo.h"
#include "menu/users_sys.h"
#include "term/local_screen.h"
#include "term/output.h"

namespace menu {

static void placeholder(std::string_view what) {
    term::standard_output_line("placeholder: " + std::string(what));
}

// The drop files are not read or written yet: the caller state stays as initialised.
void read_door_sys() { placeholder("read_door_sys"); }
void write_door_sys() { placeholder("write_door_sys"); }
void read_sfdoors() { placeholder("read_sfdoors"); }
void write_sfdoors() { placeholder("write_sfdoors"); }
void read_callinfo() { placeholder("read_callinfo"); }
void write_callinfo() { placeholder("write_callinfo"); }
void read_userinfo() { placeholder("read_userinfo"); }
void write_userinfo() { placeholder("write_userinfo"); }

// PCBoard's version is not looked up yet: it stays unrecognised, so nothing of PCBoard's
// is written back and USERS.SYS is never touched.
void check_pcboard_version() { placeholder("check_pcboard_version"); }
std::int16_t write_users_sys(std::string_view) { return 0; }
bool log_drop_fault(std::string_view, std::string_view) { return true; }

void log_off() {}

// Shows the menu screen and names the files a door launch would use, then leaves the menu
// as though the caller had quit.
void menu_loop() {
    term::ansi_clear_screen();
    display::show_display_file(menu_display);
    placeholder("menu_loop [door list " + door_list.str() + "] [host batch " +
                host_batch.str() + "]");
    menu_done = true;
}

}  // namespace menu
