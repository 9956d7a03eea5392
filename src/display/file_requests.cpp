#include "display/file_requests.h"

#include <algorithm>
#include <string>

#include "caller/caller_state.h"
#include "caller/config_reader.h"
#include "caller/pcboard_dat.h"
#include "display/display_file.h"
#include "platform/dos/dos_files.h"
#include "support/capture.h"
#include "support/dos_files.h"
#include "support/dos_memory.h"
#include "support/fatal.h"
#include "support/message_args.h"
#include "support/paths.h"
#include "support/strings.h"
#include "support/text_file.h"
#include "support/wildcard.h"
#include "term/hooks.h"
#include "term/key_input.h"
#include "term/output.h"
#include "term/prompts.h"

namespace display {

using namespace caller;

namespace {

// The buffer size is passed on as 16 bits, so this limit has to stay below 65536.
constexpr std::int32_t copy_buffer_limit = 32768;
constexpr std::int32_t memory_kept_free = 2048;

// The replacement of the first table line that translates command_word for this caller,
// or false when none does.
bool translate(std::string_view table, std::string& rest) {
    // A table line holds a level, a word and its replacement. With "20 Q BYE NOW" and the command
    // word Q, a caller at level 30 gets "BYE NOW", while one at level 10 falls through to later
    // lines, where the same word may match at a lower level.
    support::text_file f;
    support::assign_text(f, table);
    if (support::reset_text(f) != 0) return false;
    comment_char = ';';
    bool found = false;
    while (!found && !support::text_eof(f)) {
        std::string line = support::read_line(f);
        if (line.size() > 129) line.resize(129);
        support::pstr<255> words = strip_comment(line);
        if (words.empty()) continue;
        int level = support::digits_value(term::next_word(words));
        std::string from = term::next_word(words);
        if (security_level < level || from != command_word.view()) continue;
        rest = words.str();
        found = true;
    }
    support::close_text(f);
    return found;
}

// A directory as the list compares it: upper case (the list's fields are), either
// separator, no separator at the end.
std::string comparable_dir(std::string_view dir) {
    // "c:/files/" gives "C:\FILES". A lone separator comes out empty, the same as no directory at
    // all.
    std::string d = support::upcase_str(dir);
    std::replace(d.begin(), d.end(), '/', '\\');
    while (!d.empty() && d.back() == '\\') d.pop_back();
    return d;
}

// On while a display request is shown and paused after.
bool showing_request = false;

}  // namespace

void init_file_requests() {
    showing_request = false;
    term::translation_hook = xlat;
}

void xlat(std::string_view table) {
    // Paired with push_back_word at the end, so nothing in between may return early.
    term::take_command_word();
    // A prompt inside a request's display or pause translates nothing, so requests typed one
    // after another never nest.
    if (!command_word.empty() && !table.empty() && !showing_request) {
        std::string name(table);
        if (support::dos_exists(name + language.str())) name += language.str();
        std::string rest;
        if (support::dos_exists(name) && translate(name, rest)) {
            // Logged before command_word is overwritten, while the typed word is still there to
            // record.
            if (support::capture_open)
                support::write_line(support::capture_file, "[xlat: from=" + command_word.str() +
                                                               " to=" + rest + " " +
                                                               input_line.str() + "]");
            command_word = rest;
            if (rest.rfind("DISP-", 0) == 0) {
                // "DISP-RULES MENU" shows RULES and leaves MENU as the command word; with nothing
                // after the file name the command word becomes empty.
                support::pstr<255> request = rest.substr(5);
                std::string file = term::next_word(request);
                showing_request = true;
                disp_request(file);
                // What comes next clears the screen: what the request showed waits for the
                // caller, unless the display ended at a pause of its own (or was aborted).
                if (term::line_count != 1) term::press_enter();
                showing_request = false;
                command_word = request;
            }
        }
    }
    term::push_back_word();
}

void disp_request(std::string_view file) {
    // The same cut as in display_file, so the name checked is the name shown. The plain name
    // itself must exist, even if the display then picks a variant of it.
    file = file.substr(0, 50);
    if (support::dos_exists(file) &&
        check_file_access(file, support::saved_or_empty(file_security_file)))
        show_display_file(file);
    else
        term::show_and_log("Rejected DISP request: " + std::string(file), true);
}

bool check_file_access(std::string_view file, std::string_view list) {
    file = file.substr(0, 128);
    list = list.substr(0, 50);
    // The list only restricts: without one, nothing is refused.
    if (support::rtrim(list).empty()) return true;
    const std::string dir = comparable_dir(support::dir_part(file));
    const std::string name = support::file_part(file);
    openfile(list);
    // A list that is named but cannot be opened is not treated like a missing name, which would
    // let every file through.
    if (!config_open_ok) support::cant_open(701);
    while (!config_eof()) {
        // All four fields are read before any test can skip the record; otherwise the next round
        // would start in the middle of it.
        std::string record_dir = read_dir_field();
        std::string pattern = read_dir_field();
        int level = read_number_field();
        std::string password = read_dir_field();
        if (password == "FREE" || password == "NOTIME") password.clear();
        // A record without a directory applies to every directory. The first record that fits
        // decides alone, so narrow patterns belong before broad ones.
        if (!record_dir.empty() && comparable_dir(record_dir) != dir) continue;
        if (pattern.empty() || !support::wildcard_match(pattern, name)) continue;
        bool allowed = ask_file_password(pattern == "*.*" ? name : pattern, level, password,
                                         "Insufficient Download Security for");
        closefile();
        return allowed;
    }
    closefile();
    return true;
}

bool ask_file_password(std::string_view shown, int level, std::string_view password,
                       std::string_view refusal) {
    if (security_level < level) {
        // The name travels as an argument because a macro's value is not searched for tokens
        // again, whatever characters it holds.
        support::msg_arg3 = shown;
        term::show_and_log(std::string(refusal) + " ($3$)", true);
        term::pause_if_needed();
        return false;
    }
    if (password.empty()) return true;
    support::msg_arg3 = shown;
    term::show_macro_text("$YELLOW$Enter password for ($3$) access: ");
    support::pstr<255> answer;
    term::edit_line(answer, 20, false);
    term::new_line();
    if (answer.empty() || end_requested) return false;
    // Only the answer is upper-cased, so the password passed in must already be upper case.
    if (support::upcase_str(answer) == password) return true;
    support::msg_arg3 = std::string(answer.size(), '*');  // the typed text is never shown or logged
    support::msg_arg4 = shown;
    term::show_and_log("Incorrect password ($3$) for ($4$)", true);
    term::pause_if_needed();
    return false;
}

bool copy_file(std::string_view source, std::string_view destination) {
    source = source.substr(0, 65);
    destination = destination.substr(0, 65);
    int from = support::dos_open(source, 0);
    // Opened before the destination is created, so a missing source leaves an existing destination
    // untouched.
    if (from == -1) return false;
    int to = support::dos_create(destination);
    if (to == -1) {
        support::dos_close(from);
        return false;
    }
    // Signed on purpose: 1500 bytes available gives -548, which the next test catches, where
    // unsigned arithmetic would wrap to a huge size.
    std::int32_t room = static_cast<std::int32_t>(support::dos_maxavail()) - memory_kept_free;
    if (room <= 0) {
        term::show_and_log("Can't allocate COPY_FILE buffer!", true);
        support::dos_close(from);
        support::dos_close(to);
        return false;
    }
    auto size = static_cast<std::uint16_t>(std::min(copy_buffer_limit, room));
    support::dos_block buffer = support::dos_getmem(size);
    int read = 0, written = 0;
    // A full buffer written means there may be more. With a 32768-byte buffer, 70000 bytes go as
    // 32768, 32768 and 4464, and the short last piece ends the loop; an exact multiple takes one
    // more round of zero bytes. A short write ends it too.
    do {
        read = support::dos_read(from, buffer.data(), size);
        if (read < 0) break;
        written = support::dos_write(to, buffer.data(), static_cast<std::uint16_t>(read));
    } while (written == size);
    support::dos_freemem(buffer);
    support::dos_close(from);
    support::dos_close(to);
    // A read error leaves a copy that only looks whole; the source is all there is.
    if (read < 0) {
        support::dos_delete(destination);
        return false;
    }
    // The read error needed its own test above: a negative count is not greater than what was last
    // written, so this comparison would miss it.
    if (written < read) {
        support::dos_delete(destination);
        term::show_and_log("Sorry, no disk space for " + std::string(destination), true);
        return false;
    }
    return true;
}

void move_file(std::string_view source, std::string_view destination) {
    if (platform::rename_file(source, destination) == 0) {
        // Rewriting the first byte gives the moved file the time of the move.
        platform::dos_result r = platform::open_file(destination, platform::access_read_write);
        // The rename has already succeeded, so failing here costs only the new time.
        if (!r.ok()) return;
        int handle = static_cast<int>(r.value);
        char first;
        // An empty file has no byte to rewrite and is left as it is.
        if (platform::read_file(handle, &first, 1).value == 1) {
            platform::seek_file(handle, 0, 0);
            platform::write_file(handle, &first, 1);
        }
        platform::close_file(handle);
        return;
    }
    // Reached when the rename fails, as it does between drives. The source goes only after a
    // complete copy; otherwise it stays, and the caller of this function is not told.
    if (copy_file(source, destination)) support::dos_delete(source);
}

}  // namespace display
