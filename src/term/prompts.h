// Prompts and page pausing.
#pragma once

namespace term {

// The next more_check finds the page full.
void force_more();
// The "Press (Enter) to continue:" pause.
void press_enter();

}  // namespace term
