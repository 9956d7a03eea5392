// Files the caller or the program names: the input translation table with its display
// requests, the host's file-security list, and moving files.
#pragma once

#include <cstdint>
#include <string_view>

namespace display {

// No display request under way.
void init_file_requests();
// The caller's command word looked up in the translation table (or its variant in the
// caller's language); a match replaces it, or with "DISP-" shows a display file.
void xlat(std::string_view table);
// Shows the file when it exists and the file-security list allows it.
void disp_request(std::string_view file);
bool check_file_access(std::string_view file, std::string_view list);
// The level check and, when the list names one, the password (never shown or logged).
bool ask_file_password(std::string_view shown, int level, std::string_view password,
                       std::string_view refusal);
// Whether the copy is complete; a full disk or a read error leaves no partial destination.
bool copy_file(std::string_view source, std::string_view destination);
// A rename (which refreshes the modification time), else a copy and a delete.
void move_file(std::string_view source, std::string_view destination);

}  // namespace display
