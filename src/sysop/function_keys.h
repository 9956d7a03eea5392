// The sysop's function keys. Wherever Wicket is when one is pressed (writing to the caller
// or waiting for a key), it acts on the visit at once, then the status rows are redrawn in
// the form the key asks for.
#pragma once

#include <cstdint>

namespace sysop {

// The function keys take the sysop's extended keys from the terminal from now on.
void init_function_keys();
// Acts on the extended local key with this scan code.
void sysop_key(std::uint8_t scan);
// F2: a remote caller's level becomes 0 and the visit ends.
void lock_out();
// Alt-I: asks for a file whose bytes are then typed as keys, or stops the one running.
void toggle_input_file();

}  // namespace sysop
