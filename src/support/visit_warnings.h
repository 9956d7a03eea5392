// Warnings that end a visit: too many invalid answers, and the disconnect countdown.
#pragma once

#include <cstdint>

namespace support {

inline std::int16_t input_error_count = 0;     // consecutive invalid answers
inline std::int16_t last_warned_minutes = 99;  // minutes left at the last disconnect check

void init_visit_warnings();
// limit below 1 resets the count; otherwise the limit-th call in a row ends the visit.
void count_input_error(int limit);
// Below five minutes left, once per minute value: "Warning: Automatic disconnect in ...".
void check_auto_disconnect();

}  // namespace support
