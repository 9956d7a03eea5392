// Stand-in for the macro expansion while it is being built: lines pass unchanged.
#include "display/macros.h"

namespace display {

void init_macros() { msg_header.fill(0); }
void expand_macros(support::pstr<255>&) {}
std::string expand_macros(std::string_view line) { return std::string(line.substr(0, 255)); }
std::uint16_t kbytes_left() { return 0; }

}  // namespace display
