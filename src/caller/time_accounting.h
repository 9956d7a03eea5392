// The visit's time, in whole minutes after midnight with one pass through midnight.
#pragma once

#include <cstdint>

namespace caller {

// Minutes since logon.
std::int16_t minutes_used();
// Minutes the caller has left; also kept in pcbsys.minutes_left.
std::int16_t minutes_left();

}  // namespace caller
