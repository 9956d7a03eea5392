// A file named for whoever started the program (standard error, the error log), never for
// the caller: the name as the program used it, the Linux path it stood for, made absolute,
// with the working directory a relative name was taken in, and the system's reason.
#pragma once

#include <string>
#include <string_view>

namespace support {

// "NAME (PATH, in the working directory DIR): REASON", the parts that say something; the
// reason is the system's own when its last failure concerned this file, else `reason`.
std::string file_report(std::string_view name, std::string_view reason);
// A name that stands for something that is no regular file (a FIFO, a socket, a device),
// which the program never reads: noted for whoever started the program, after `what`
// ("Display file skipped"). Whether it was.
bool note_unusual_file(std::string_view name, std::string_view what);

}  // namespace support
