// File-name patterns as the host's lists write them: '?' is one character, '*' one or more
// at the end of a pattern and zero or more inside it.
#pragma once

#include <string_view>

namespace support {

bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace support
