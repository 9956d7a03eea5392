#include "support/capture.h"

#include "caller/caller_state.h"
#include "support/text_file.h"

namespace support {

void init_capture() {
    if (caller::capture_open) close_text(caller::capture_file);
    caller::capture_open = false;
    caller::log_output = nullptr;
}

void open_capture() {
    assign_text(caller::capture_file, caller::capture_path);
    bool ok = append_text(caller::capture_file) == 0;
    caller::capture_open = ok;
    caller::debug_trace = ok;
    if (ok) caller::log_output = &caller::capture_file;
}

void close_capture() {
    if (!caller::capture_open) return;
    close_text(caller::capture_file);
    caller::capture_open = false;
    caller::debug_trace = false;
    caller::log_output = nullptr;
}

}  // namespace support
