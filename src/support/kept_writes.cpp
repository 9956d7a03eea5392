#include "support/kept_writes.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/dos/dos_files.h"
#include "platform/os/clock.h"
#include "platform/os/local_store.h"
#include "platform/os/process.h"
#include "support/dates.h"
#include "support/dos_files.h"
#include "support/standard_output.h"
#include "support/text_file.h"

namespace support {

namespace {

// An entry is a file of its own: a header of four lines (what it keeps, why, when, the
// file it is for), then the lines as they were to be written, or a record's number and
// size and its bytes as read and as to be written.
constexpr std::string_view lines_kind = "lines";
constexpr std::string_view record_kind = "record";
constexpr std::size_t entry_limit = 1 << 20;
constexpr std::size_t log_line_size = 64;  // 62 characters and CR LF

std::string node_label = "0";
struct noted_file {
    std::string name;
    std::optional<std::uint64_t> device;
};
std::vector<noted_file> noted;
// This process's entry of kept lines, and the log it is for.
std::string lines_entry, lines_log;
int entries_made = 0;

std::string reason_text(kept_reason why) {
    return why == kept_reason::lock_not_had ? "no lock" : "board gone";
}

// A new entry's path: when, this process, and how many it made, so that the names sort
// in the order the write-backs were kept.
std::string new_entry(std::string_view kind) {
    platform::local_time t = platform::now_local();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return kept_directory() + "/" + stamp + "-" + std::to_string(platform::process_id()) + "-" +
           std::to_string(++entries_made) + "-" + std::string(kind);
}

std::string header(std::string_view kind, kept_reason why, std::string_view file) {
    return std::string(kind) + "\n" + reason_text(why) + "\n" + sys_date() + " " + sys_time() +
           "\n" + std::string(file) + "\n";
}

// The directory, made when missing; a note on standard output when it cannot be had.
bool kept_directory_ready() {
    std::string problem = platform::make_private_dir(kept_directory(), true);
    if (problem.empty()) return true;
    standard_output_line("Cannot keep a write-back: " + problem);
    return false;
}

struct entry {
    std::string kind, reason, when, file, body;
};

std::optional<entry> parse_entry(const std::string& bytes) {
    entry e;
    std::size_t at = 0;
    for (std::string* field : {&e.kind, &e.reason, &e.when, &e.file}) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) return std::nullopt;
        *field = bytes.substr(at, end - at);
        at = end + 1;
    }
    e.body = bytes.substr(at);
    return e;
}

// The lines of the entry appended to their log, whole lines only (a node killed while it
// kept one leaves a part). False while the log cannot be written.
bool write_lines(const entry& e, int& count) {
    text_file log;
    assign_text(log, e.file);
    if (!platform::directory_device(e.file) || append_text(log) != 0) return false;
    count = 0;
    for (std::size_t at = 0; at + log_line_size <= e.body.size(); at += log_line_size) {
        write_text(log, std::string_view(e.body).substr(at, log_line_size));
        ++count;
    }
    return close_text(log) == 0;
}

enum class record_result { written, changed, unreachable };

record_result write_record_entry(const entry& e) {
    // "index size", a line end, then the bytes (which may begin with blanks).
    unsigned index = 0, size = 0;
    const std::size_t end = e.body.find('\n');
    const std::size_t used = end + 1;
    if (end == std::string::npos ||
        std::sscanf(e.body.substr(0, end).c_str(), "%u %u", &index, &size) != 2 || size == 0 ||
        size > 0xFFFF || index > 0xFFFF || e.body.size() != used + 2 * size)
        return record_result::changed;  // not an entry this program wrote: dropped
    std::string_view as_read = std::string_view(e.body).substr(used, size);
    std::string_view record = std::string_view(e.body).substr(used + size, size);
    // A board still away costs no diagnostic and no pause at every start.
    if (!platform::directory_device(e.file)) return record_result::unreachable;
    int handle = dos_open(e.file, 2);
    if (handle < 0) return record_result::unreachable;
    std::uint32_t at = index * size;
    std::string now(size, '\0');
    record_result result = record_result::unreachable;
    if (dos_seek(handle, static_cast<std::int32_t>(at), 0) == static_cast<std::int32_t>(at) &&
        dos_lock(handle, at, static_cast<std::uint32_t>(size), true) == 0 &&
        dos_read(handle, now.data(), static_cast<std::uint16_t>(size)) == static_cast<int>(size)) {
        if (now == record) {
            result = record_result::written;  // written before the node went
        } else if (now != as_read) {
            result = record_result::changed;
        } else if (dos_seek(handle, static_cast<std::int32_t>(at), 0) >= 0 &&
                   dos_write(handle, record.data(), static_cast<std::uint16_t>(size)) ==
                       static_cast<int>(size) &&
                   !write_failed) {
            result = record_result::written;
        }
    }
    dos_close(handle);
    return result;
}

}  // namespace

void keep_for_node(std::string_view node) {
    node_label.clear();
    for (char c : node.substr(0, 16))
        if (std::isalnum(static_cast<unsigned char>(c))) node_label += c;
    if (node_label.empty()) node_label = "0";
    noted.clear();
    lines_entry.clear();
    lines_log.clear();
}

std::string kept_directory() {
    std::string host;
    for (char c : platform::machine_name().substr(0, 64))
        host += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '_';
    return platform::state_directory() + "/" + host + "-node" + node_label;
}

void note_board_file(std::string_view name) {
    noted.push_back({std::string(name), platform::directory_device(name)});
}

// The noted file, if it lay in a directory at the start.
static const noted_file* noted_on_board(std::string_view name) {
    for (const noted_file& f : noted)
        if (f.name == name) return f.device ? &f : nullptr;
    return nullptr;
}

bool board_file_gone(std::string_view name) {
    const noted_file* f = noted_on_board(name);
    return f && platform::directory_device(name) != f->device;
}

bool write_back_lost(std::string_view name) {
    // A file missing now was there at the start only if its directory was: a log named in a
    // directory that never was is no write-back to keep.
    return board_file_gone(name) || (platform::last_error_means_gone() &&
                                     (platform::last_host_error != ENOENT || noted_on_board(name)));
}

bool keep_log_line(std::string_view log, std::string_view line, kept_reason why) {
    if (!kept_directory_ready()) return false;
    std::string bytes = std::string(line) + "\r\n";
    if (lines_entry.empty() || lines_log != log) {
        lines_entry = new_entry(lines_kind);
        lines_log = log;
        bytes = header(lines_kind, why, log) + bytes;
    }
    return platform::append_to_file(lines_entry, bytes);
}

bool keep_record(std::string_view file, std::uint16_t index, std::span<const std::byte> as_read,
                 std::span<const std::byte> record) {
    if (!kept_directory_ready() || as_read.size() != record.size()) return false;
    std::string bytes = header(record_kind, kept_reason::board_gone, file) + std::to_string(index) +
                        " " + std::to_string(record.size()) + "\n";
    bytes.append(reinterpret_cast<const char*>(as_read.data()), as_read.size());
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    return platform::write_file_whole(new_entry(record_kind), bytes);
}

std::vector<std::string> write_kept() {
    std::vector<std::string> notes;
    const std::string dir = kept_directory();
    for (const std::string& name : platform::files_in(dir)) {
        if (name.ends_with(".new")) continue;  // one whose writer died before it was whole
        const std::string path = dir + "/" + name;
        std::optional<std::string> bytes = platform::read_file_whole(path, entry_limit);
        std::optional<entry> e = bytes ? parse_entry(*bytes) : std::nullopt;
        if (!e) continue;
        if (e->kind == lines_kind) {
            int count = 0;
            if (!write_lines(*e, count)) continue;
            notes.push_back("Kept " + e->when + " (" + e->reason + "): " + std::to_string(count) +
                            (count == 1 ? " line" : " lines") + " now logged");
        } else if (e->kind == record_kind) {
            record_result r = write_record_entry(*e);
            if (r == record_result::unreachable) continue;
            // Always a board gone: a record is kept for nothing else.
            notes.push_back("Kept " + e->when + ": user record " +
                            (r == record_result::written ? "written" : "not written, changed"));
        }
        platform::remove_file(path);
        // This process's own lines go to a new entry from here on.
        if (path == lines_entry) lines_entry.clear();
    }
    return notes;
}

}  // namespace support
