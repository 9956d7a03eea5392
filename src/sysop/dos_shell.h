// F5: the sysop leaves for the command interpreter while the caller stays connected.
#pragma once

namespace sysop {

void dos_shell();

}  // namespace sysop
