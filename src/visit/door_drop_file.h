// The drop file that a door run by --run-doors gets: one of the host's kind with the
// values as they stand when the door opens (its line the door's terminal), in a directory
// of the node's own, so that the host's own file is written back only at the end of the
// visit. After the door it is read back as the caller's, with what the door changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "visit/visit_start.h"

namespace visit {

// The name a host's drop file of the kind has: "DOOR.SYS" ...; empty for PCBoard, whose
// doors read its own files in its system directory.
std::string_view drop_file_title(drop_file_kind kind);
// The caller's drop file of the host's kind, written to path; whether it was.
bool write_drop_copy(const std::string& path);
// The kind a door list's word names: DOOR.SYS or DOOR32.SYS, in any case; none for any
// other word.
std::optional<drop_file_kind> door_drop_kind(std::string_view word);
// A drop file of another kind than the host's, made from the caller as the visit has it
// now (its line the door's terminal, the minutes left those of now), written to path;
// whether it was. Only DOOR.SYS and DOOR32.SYS are made.
bool write_drop_file_of(drop_file_kind kind, const std::string& path);

}  // namespace visit
