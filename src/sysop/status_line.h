// The two status rows below the caller's text on the local screen.
#pragma once

namespace sysop {

// Both status rows in the given form: 0 normal, 1 help, 2 conference, 3 caller.
void draw_status_line(int form);
void install_status_line();
void remove_status_line();

}  // namespace sysop
