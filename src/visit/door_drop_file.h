// The drop file that a door run by --run-doors gets: one of the host's kind with the
// values as they stand when the door opens (its line the door's terminal), in a directory
// of the node's own, so that the host's own file is written back only at the end of the
// visit. After the door it is read back as the caller's, with what the door changed.
#pragma once

#include <string>
#include <string_view>

#include "visit/visit_start.h"

namespace visit {

// The name a host's drop file of the kind has: "DOOR.SYS" ...; empty for PCBoard, whose
// doors read its own files in its system directory.
std::string_view drop_file_title(drop_file_kind kind);
// The caller's drop file of the host's kind, written to path; whether it was.
bool write_drop_copy(const std::string& path);

}  // namespace visit
