// Warnings that end a visit: too many invalid answers, the disconnect countdown and the
// time limit, which the key wait and the prompts keep an eye on.
#pragma once

#include <cstdint>

namespace term {

inline std::int16_t input_error_count = 0;     // consecutive invalid answers
inline std::int16_t last_warned_minutes = 99;  // minutes left at the last disconnect check
// The sysop is chatting: the time limit waits and the key wait does not time out.
inline bool chat_active = false;

void init_visit_warnings();
// limit below 1 resets the count; otherwise the limit-th call in a row ends the visit.
void count_input_error(int limit);
// Below five minutes left, once per minute value: "Warning: Automatic disconnect in ...".
void check_auto_disconnect();
// Ends the visit when the time is used up.
void check_time_limit();

}  // namespace term
