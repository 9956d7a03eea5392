// The debug capture file: a copy of the caller's output and of the diagnostic lines.
#pragma once

#include "support/file_name.h"
#include "support/pstr.h"
#include "support/text_file.h"

namespace support {

inline file_name<50> capture_path;  // CAPFILE, else the door's name with ".OUT"
inline text_file capture_file;
inline bool capture_open = false;

// The capture file closed and unnamed (the toolkit core's start).
void init_capture();
// Opens capture_path for appending; capture_open and debug_trace tell whether it worked,
// and the diagnostic output goes to the file while it is open.
void open_capture();
void close_capture();

}  // namespace support
