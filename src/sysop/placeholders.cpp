// Placeholders for the status rows, until they land: the whole screen is the caller's.

#include "sysop/status_line.h"

namespace sysop {

void install_status_line() {}
void remove_status_line() {}

}  // namespace sysop
