// Placeholders for the sysop's keys, chat and the status rows, until they land: a
// function key is read and ignored, no chat request is looked for, and the whole screen
// is the caller's.

#include "sysop/chat.h"
#include "sysop/function_keys.h"
#include "sysop/status_line.h"
#include "term/local_screen.h"

namespace sysop {

void read_sysop_key() { term::read_local_key(); }
void init_chat() { chat_active = false; }
void check_chat_request() {}
void draw_status_line(int) {}
void install_status_line() {}
void remove_status_line() {}

}  // namespace sysop
