// A PCBoard caller's log-off bookkeeping.
#pragma once

namespace menu {

void log_off();

}  // namespace menu
