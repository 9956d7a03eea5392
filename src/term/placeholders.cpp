// Placeholders for the prompts, until they land.

#include "term/prompts.h"

namespace term {

void force_more() {}
void press_enter() {}

}  // namespace term
