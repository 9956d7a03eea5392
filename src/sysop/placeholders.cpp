// Placeholders for the sysop's keys and the status rows, until they land: a function key
// is read and ignored, and the whole screen is the caller's.

#include "sysop/function_keys.h"
#include "sysop/status_line.h"
#include "term/local_screen.h"

namespace sysop {

void read_sysop_key() { term::read_local_key(); }
void install_status_line() {}
void remove_status_line() {}

}  // namespace sysop
