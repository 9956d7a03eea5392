// The USERINFO.DAT drop file: read at start into the caller state, written back at exit.
#pragma once

namespace menu {

void read_userinfo();
void write_userinfo();

}  // namespace menu
