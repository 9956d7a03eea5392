/*
 * Turns a file name and a failure into one line of text, and uses that line to note names that
 * exist but are no regular file.
 */
#include "support/file_reports.h"

#include "platform/dos/dos_files.h"
#include "platform/dos/dos_names.h"
#include "platform/line/host_note.h"
#include "platform/os/process.h"
#include "support/strings.h"

namespace support {

std::string file_report(std::string_view name, std::string_view reason) {
    std::string dos(rtrim(name));
    platform::host_name host = platform::map_dos_name(dos);
    if (host.error)
        return dos + ": no such drive (DRIVE_" + upcase_str(dos.substr(0, 1)) + " is not set)";
    std::string why(reason);
    // The last system error may concern another file, so it replaces the given reason only when
    // its path matches this one.
    if (platform::last_host_error != 0 && platform::last_host_path == host.path)
        why = platform::last_host_reason;
    if (host.path.starts_with('/'))
        return host.path == dos ? dos + ": " + why : dos + " (" + host.path + "): " + why;
    const std::string cwd = platform::current_directory();
    return dos + " (" + cwd + "/" + host.path + ", in the working directory " + cwd + "): " + why;
}

bool note_unusual_file(std::string_view name, std::string_view what) {
    // A name not found gives false, and so does a regular file, even one of size 0.
    if (!platform::find_first(name) || platform::regular_file_size(name) >= 0) return false;
    platform::note_for_host(std::string(what) + ": " + file_report(name, "not a regular file"));
    return true;
}

}  // namespace support
