/*
 * Resets the shared message arguments to empty texts and zeros.
 */
#include "support/message_args.h"

namespace support {

void init_message_args() {
    msg_arg2.clear();
    msg_arg3.clear();
    msg_arg4.clear();
    msg_arg5 = 0;
    msg_arg6 = 0;
    msg_arg7 = 0;
    msg_arg8 = {};
}

}  // namespace support
