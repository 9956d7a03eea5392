// The two status rows below the caller's text on the local screen.
#pragma once

namespace sysop {

void install_status_line();
void remove_status_line();

}  // namespace sysop
