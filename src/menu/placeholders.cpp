// Placeholders for the door menu's pieces that land later. Each says on the console that
// it ran, so a sysop trying the program sees what is not there yet.

#include <string>

#include "menu/callinfo.h"
#include "menu/sfdoors.h"
#include "menu/userinfo.h"
#include "term/local_screen.h"

namespace menu {

static void placeholder(std::string_view what) {
    term::standard_output_line("placeholder: " + std::string(what));
}

// The other drop files are not read or written yet: the caller state stays as
// initialised.
void read_sfdoors() { placeholder("read_sfdoors"); }
void write_sfdoors() { placeholder("write_sfdoors"); }
void read_callinfo() { placeholder("read_callinfo"); }
void write_callinfo() { placeholder("write_callinfo"); }
void read_userinfo() { placeholder("read_userinfo"); }
void write_userinfo() { placeholder("write_userinfo"); }

}  // namespace menu
