#include "support/log_output.h"

#include "caller/caller_state.h"
#include "support/text_file.h"
#include "term/local_screen.h"

namespace support {

void write_log_output(std::string_view text) {
    if (caller::log_output)
        write_line(*caller::log_output, text);
    else
        term::standard_output_line(text);
}

}  // namespace support
