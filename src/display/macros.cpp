#include "display/macros.h"

namespace display {

void init_macros() { msg_header.fill(0); }

}  // namespace display
