/*
 * Keeps the capture file, its open flag and the diagnostic output pointer in step; the path has to
 * be set between init_capture(), which clears it, and open_capture().
 */
#include "support/capture.h"

#include "support/log_output.h"
#include "support/text_file.h"

namespace support {

void init_capture() {
    if (capture_open) close_text(capture_file);
    capture_path.clear();
    capture_open = false;
    log_output = nullptr;
}

void open_capture() {
    assign_text(capture_file, capture_path);
    bool ok = append_text(capture_file) == 0;
    capture_open = ok;
    debug_trace = ok;
    if (ok) log_output = &capture_file;
}

void close_capture() {
    // After a failed open this leaves log_output alone.
    if (!capture_open) return;
    close_text(capture_file);
    capture_open = false;
    debug_trace = false;
    log_output = nullptr;
}

}  // namespace support
