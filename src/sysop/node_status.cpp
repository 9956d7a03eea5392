/*
 * Prints the sysop's list of nodes: it reads the node status file record by record and turns each
 * one that has a node number into a coloured line, until the reader stops at the pause. A line
 * goes out in pieces through the output layer's macros, so a message argument must be set before
 * the text that names it. Open and read both report through the shared rec_status, which has to be
 * tested before the next record call changes it.
 */
#include "sysop/node_status.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "caller/caller_state.h"
#include "caller/pcboard_dat.h"
#include "support/message_args.h"
#include "support/strings.h"
#include "sysop/record_file.h"
#include "term/output.h"
#include "term/prompts.h"

namespace sysop {

namespace {

struct status_text {
    char code;
    std::string_view text;
};

constexpr status_text status_texts[] = {
    {' ', "No Caller this Node"}, {'A', "Available for Chat"}, {'D', "Out of Code in Door"},
    {'L', "Auto Logoff Pending"}, {'R', "Chat Request Sent"},  {'U', "Unavailable for Chat"},
    {'T', "Transferring a File"}, {'E', "Entering a Message"}, {'G', "Chatting with Group"},
    {'X', "Drop to DOS Pending"},
};
// Any other code: the node is chatting with another.
constexpr std::string_view chatting_text = "Chatting with Node ";
static_assert(std::all_of(std::begin(status_texts), std::end(status_texts),
                          [](const status_text& s) { return s.text.size() <= 20; }));

// One column more than the 20 characters asserted above, so at least one blank follows the text;
// it matches the 21 dashes under Status in the heading.
constexpr int status_width = 21;

// The status code's text, at most 20 characters.
std::string_view node_status_text(char code) {
    for (const status_text& s : status_texts)
        if (s.code == code) return s.text;
    return chatting_text;
}

void show_node(const node_rec& rec) {
    support::msg_arg2 = std::string_view(rec.node.data(), rec.node.size());
    term::show_macro_text("$RED$ $2$    ");
    term::show_macro_text("$GREEN$" +
                          support::pad_to(node_status_text(rec.status[0]), status_width));
    support::msg_arg3 = caller::field_text(rec.name);
    term::show_macro_text("   $CYAN$$3$");
    // A city that starts with a blank counts as not filled in, and its dash is left out with it.
    if (rec.city[0] != ' ') term::show_text(" - " + caller::field_text(rec.city));
    term::ansi_clear_eol();
    term::new_line();
}

}  // namespace

bool empty_node(const node_rec& rec) { return rec.node[0] == ' '; }

bool node_status_list() {
    rec_file f;
    rec_open(f, support::saved_or_empty(caller::node_status_file), node_buffer_records,
             sizeof(node_rec));
    // The buffer is taken only when the open succeeds, so nothing needs closing here, and no
    // heading has been printed yet.
    if (rec_status) return false;
    term::new_line();
    term::show_macro_line("Node          Status                     Caller");
    term::show_text_line("----   ---------------------   -------------------------");
    node_rec rec;
    // After a stop at "More:" the file is still read to its end.
    while (rec_read(f, rec), !rec_status) {
        // The empty test comes first, so a record without a node never reaches the pause check.
        if (empty_node(rec) || term::more_check()) continue;
        show_node(rec);
    }
    rec_close(f);
    // rec_status is on by now, since that ended the loop, so it cannot serve as the result.
    return true;
}

}  // namespace sysop
