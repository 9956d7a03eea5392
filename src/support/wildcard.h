// File-name patterns as DOS matches them: the name part and the extension (after the last
// '.') are matched apart; '*' stands for the rest of its part, '?' for one character or,
// at the end of a part, none. Case does not count.
#pragma once

#include <string_view>

namespace support {

bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace support
