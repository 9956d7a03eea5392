// The debug capture file: a copy of the caller's output and of the diagnostic lines.
#pragma once

namespace support {

// The capture file closed (the toolkit core's start).
void init_capture();
// Opens capture_path for appending; capture_open and debug_trace tell whether it worked,
// and the diagnostic output goes to the file while it is open.
void open_capture();
void close_capture();

}  // namespace support
