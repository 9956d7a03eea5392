/*
 * Reports drop file trouble to the log, to the host and to the caller's screen. Error codes become
 * text through error_text, which the log and the messages share. A refusal is prepared in two
 * steps: refuse_drop_file or refuse_unknown_host stores the wording in drop_refusal and
 * drop_refusal_report, and end_refused_visit later shows both and ends the process. log_drop_fault
 * works from io_status, so the code must be there before it is called.
 */
#include "visit/drop_fault_log.h"

#include <cctype>

#include "platform/console/console.h"
#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_files.h"
#include "platform/line/host_note.h"
#include "platform/os/process.h"
#include "support/dos_files.h"
#include "support/file_reports.h"
#include "support/standard_output.h"
#include "support/text_file.h"
#include "term/local_screen.h"
#include "visit/toolkit_start.h"
#include "visit/visit_start.h"

namespace visit {

namespace {

struct error_message {
    std::int16_t code;
    std::string_view text;
};
// The table is searched from the top to the first match, so its order does not matter, but a
// second entry for a code would never be reached.
constexpr error_message messages[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files, (Increase FILES=xx in config.sys)"},
    {5, "File access denied, (Trying to write to an RO file or directory full)"},
    {6, "Bad file handle"},
    {12, "Bad file access code"},
    {15, "Bad drive number"},
    {16, "Can't remove current dir"},
    {17, "Can't rename across drives"},
    {100, "Disk read error, Attempt to read past end of file"},
    {101, "Disk write error, Disk Full maybe full"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Bad numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check"},
    {202, "Stack overflow"},
    {203, "Heap overflow"},
    {204, "Bad pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Bad floating point operation"},
};

// The classes go by range and not by the table, so a code without a message still gets one. Zero,
// negative codes and those from 250 up are UNKNOWN.
std::string_view error_class(std::int16_t code) {
    if (code >= 1 && code <= 99) return "DOS";
    if (code >= 100 && code <= 149) return "I/O";
    if (code >= 150 && code <= 199) return "CRITICAL";
    if (code >= 200 && code <= 249) return "FATAL";
    return "UNKNOWN";
}

}  // namespace

// Code 2 gives "DOS: File not found". A code with no entry shows its number instead: 18 gives
// "DOS: 18" and 300 gives "UNKNOWN: 300".
std::string error_text(std::int16_t code) {
    std::string text = std::string(error_class(code)) + ": ";
    for (const error_message& m : messages)
        if (m.code == code) return text + std::string(m.text);
    return text + std::to_string(code);
}

// True means there was no fault to log. A fault gives false whether or not the log could be
// written, so the result says nothing about the log. Kind "1" is a failed read and "2" a failed
// write; another kind gets just the name and error lines.
bool log_drop_fault(std::string_view name, std::string_view kind) {
    if (io_status == 0) return true;
    // The full name and the system's reason (for a write-back, the directory its new
    // contents were to be made in) for the sysop, also when the log cannot be written.
    if (kind == "2")
        platform::note_for_host("Could not write back " +
                                support::file_report(name, error_text(io_status)));
    support::text_file log;
    support::assign_text(log, drop_fault_log_name);
    // A log another node holds (or one on a mount without locks) is not written over.
    int opened = support::append_text(log);
    if (opened == platform::dos_access_denied || opened == platform::dos_sharing_buffer_exceeded)
        return false;
    // Another failure to append, such as a log that does not exist yet, leads to a new file.
    // Rewriting empties a file that is there, which is why the two codes above must return first.
    if (opened != 0 && support::rewrite_text(log) != 0) return false;
    if (kind == "1") support::write_line(log, "Unable to read " + std::string(name));
    if (kind == "2") support::write_line(log, "Could not write " + std::string(name));
    support::write_line(log, "Filename = " + std::string(name));
    // The code is taken from io_status again here, so nothing before this line may change it.
    support::write_line(log, "Error is = " + error_text(io_status));
    support::close_text(log);
    return false;
}

void refuse_drop_file(std::string_view name, std::int16_t code, std::string_view reason) {
    // Must come before the logging, which reads the code from io_status and would return at once
    // on a 0 left there.
    io_status = code;
    log_drop_fault(name, "1");
    // A local start has the fault logged but gets no refusal text, so neither drop_refusal nor its
    // report is changed.
    if (visit::last_argument_is_local()) return;
    drop_refusal = std::string(reason);
    drop_refusal_report = support::file_report(name, error_text(code));
}

void refuse_unknown_host(std::string_view argument) {
    drop_refusal =
        "Not a drop file Portico reads (DOOR32.SYS, DOOR.SYS, SFDOORS.DAT, "
        "CALLINFO.BBS, USERINFO.DAT) nor a PCBoard directory: " +
        std::string(argument);
    // Existence is tested first, so that a missing path is not taken for a directory. A size of 0
    // or more means a regular file, even an empty one; a negative size leaves the directory case.
    const char* what = !support::dos_exists(argument) ? "does not exist"
                       : platform::regular_file_size(argument) >= 0
                           ? "a file of no kind read here"
                           : "holds no PCBOARD.SYS or PCBOARD.DAT";
    drop_refusal_report = support::file_report(argument, what);
}

std::string read_failure(std::string_view name, std::int16_t code) {
    std::string text =
        "Can't read the drop file " + std::string(name) + " (" + error_text(code) + ")";
    // The length is tested before the characters are looked at, so an empty or one-letter name is
    // no drive.
    bool drive =
        name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
    // The advice is added when the code is the invalid drive one and the name starts with a drive:
    // for d:\door.sys it names DRIVE_D and drive D:. Other failures end after the error text.
    if (code == platform::dos_invalid_drive && drive) {
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        text += std::string(": set DRIVE_") + letter + " to the directory of drive " + letter + ":";
    }
    return text;
}

// One of the refuse functions must have filled both texts before this. The console is attached
// before the refusal is printed. The caller sees the refusal alone, while the host's notes also
// get the report with the file and reason. The process then ends with exit code 99.
void end_refused_visit() {
    platform::console_attach();
    support::standard_output_line(drop_refusal);
    platform::note_for_host(drop_refusal);
    platform::note_for_host(drop_refusal_report);
    platform::exit_process(99);
}

}  // namespace visit
