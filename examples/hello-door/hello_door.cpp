// hello-door: a door built on Wicket. It greets the caller by name, shows its display file
// HELLO, asks one question and keeps the answer in its caller log, HELLO.LOG (on PCBoard,
// the board's own). The host starts it as
//
//     hello-door NONE DROPFILE [LOCAL]
//
// from the directory that holds HELLO.
#include <wicket/door.h>

#include <string>

int main(int argc, char** argv) {
    wicket::start_visit(argc, argv, {.caller_log = "HELLO.LOG"});

    // The caller's name is shown as it stands, never expanded.
    wicket::show_macro_text("@X0EHello, @X0F");
    wicket::show(wicket::caller_name());
    wicket::show_macro_text("@X0E!@X07");
    wicket::show_line("");
    wicket::show_display_file("HELLO");

    std::string answer = wicket::prompt("What brings you here today?", 50);
    if (wicket::carrier()) {
        wicket::log("Hello door: " + answer);
        wicket::show_line("Thank you. You have " + std::to_string(wicket::minutes_left()) +
                          " minutes left; back to the board.");
    }
    wicket::end_visit();
}
