// The sysop's function keys.
#pragma once

namespace sysop {

// Reads the scan code of an extended local key and acts on it.
void read_sysop_key();

}  // namespace sysop
