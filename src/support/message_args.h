// The message arguments: the variable parts of message templates ($2$ to $8S$), which
// whoever reports something sets just before the template is shown or logged.
#pragma once

#include <cstdint>

#include "support/file_name.h"
#include "support/numbers.h"
#include "support/pstr.h"

namespace support {

inline pstr<128> msg_arg2;
inline file_name<128> msg_arg3;  // names a file in most messages
inline file_name<128> msg_arg4;
inline std::uint16_t msg_arg5 = 0;
inline std::uint16_t msg_arg6 = 0;
inline std::int32_t msg_arg7 = 0;
inline mbf_single msg_arg8{};

void init_message_args();

}  // namespace support
