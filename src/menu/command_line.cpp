#include "menu/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "menu/run_doors.h"
#include "menu/startup.h"
#include "platform/console/attach_client.h"
#include "platform/line/host_note.h"
#include "platform/os/process.h"

namespace menu {

namespace {

// The exit code of a command line that names no form: the host's batch logic sees the
// code of any failure.
constexpr int usage_exit_code = 99;

// Writes by length, so the text needs no closing zero, and flushes at once: the callers end the
// process next, and buffered text must not depend on how that is done.
void write_out(std::FILE* to, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), to);
    std::fflush(to);
}

// Help that was asked for is a success: standard output and code 0, where refuse sends the same
// text to standard error with code 99.
[[noreturn]] void show_usage() {
    write_out(stdout, usage_text());
    platform::exit_process(0);
}

[[noreturn]] void show_version() {
    write_out(stdout, "portico " PORTICO_VERSION " (" PORTICO_BUILD_TYPE " build)\n");
    platform::exit_process(0);
}

// There is no caller yet: nothing to tell on a line, nobody to wait for at a console.
[[noreturn]] void refuse() {
    write_out(stderr, usage_text());
    platform::exit_process(usage_exit_code);
}

// What is wrong with the command line, in one line, and where the usage is.
[[noreturn]] void refuse_because(std::string_view why) {
    write_out(stderr, "portico: " + std::string(why) + "\nTry 'portico --help' for the usage.\n");
    platform::exit_process(usage_exit_code);
}

// The pointer's type cannot promise that the function never returns. One that did would let the
// search in run_command_line go on and end in refuse.
struct option_row {
    std::string_view name;
    void (*run)();  // does not return
};

// portico --run-doors CONFIG DROPFILE [LOCAL]: the visit's arguments without the option.
[[noreturn]] void run_doors_visit() {
    // The option itself is counted: 3 is the option, CONFIG and DROPFILE, and 4 adds LOCAL.
    if (platform::arg_count() < 3 || platform::arg_count() > 4) refuse();
    std::vector<std::string> args;
    // Starting at 2 makes CONFIG argument 1 and LOCAL argument 3, where find_door looks for it.
    // The words are all collected before the old command line is replaced.
    for (int i = 2; i <= platform::arg_count(); ++i) args.push_back(platform::arg(i));
    platform::set_command_line(std::move(args));
    init_modules();
    run_doors();
}

// portico --attach [NODE]: this terminal on a running visit's console; no visit here.
[[noreturn]] void attach() { platform::exit_process(platform::attach_console(platform::arg(2))); }

// portico --web [ADDR:]PORT [...]: every node's console in a browser; no visit here. The
// web console is a program of its own, beside this one in a build and in the library
// directory of an install, so that no visit maps the web server and its TLS library.
[[noreturn]] void web() {
    const std::string here = platform::program_directory();
    const std::string candidates[] = {here + "/portico-web",
                                      here + "/../libexec/portico/portico-web"};
    std::vector<std::string> args{"portico-web"};
    for (int i = 2; i <= platform::arg_count(); ++i) args.push_back(platform::arg(i));
    for (const std::string& program : candidates) {
        const int error = platform::replace_process(program, args);
        if (error == ENOENT) continue;
        write_out(stderr, "portico: cannot run " + program + ": " + std::strerror(error) + "\n");
        platform::exit_process(usage_exit_code);
    }
    write_out(stderr, "portico: the web console is not installed: there is no " + candidates[0] +
                          " nor " + candidates[1] + "\n");
    platform::exit_process(usage_exit_code);
}

constexpr option_row options[] = {
    {"--help", show_usage},           {"-h", show_usage},   {"--version", show_version},
    {"--run-doors", run_doors_visit}, {"--attach", attach}, {"--web", web},
};

// The edits (a letter added, dropped or changed) that make one word the other.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The known option a mistyped one is nearest to, empty when none is near enough to be
// what was meant (at most two edits, and fewer than half the option's letters).
std::string_view closest_option(std::string_view typed) {
    std::string_view best;
    std::size_t best_distance = 3;
    for (const option_row& row : options) {
        const std::size_t d = edit_distance(typed, row.name);
        if (d < best_distance && 2 * d < row.name.size()) {
            best = row.name;
            best_distance = d;
        }
    }
    return best;
}

[[noreturn]] void refuse_unknown_option(std::string_view typed) {
    std::string why = "unknown option '" + std::string(typed) + "'";
    if (std::string_view near = closest_option(typed); !near.empty())
        why += " (did you mean '" + std::string(near) + "'?)";
    refuse_because(why);
}

// An option behind a visit's arguments would be taken for one of them (the exit mode,
// say), and its form never run.
void refuse_late_options(int first) {
    for (int i = first; i <= platform::arg_count(); ++i) {
        const std::string a = platform::arg(i);
        if (!a.starts_with("--")) continue;
        for (const option_row& row : options)
            if (row.name == a)
                refuse_because("the option '" + a +
                               "' must come first, before CONFIG and DROPFILE");
        refuse_unknown_option(a);
    }
}

}  // namespace

std::string usage_text() {
    return "Usage: portico CONFIG DROPFILE [LOCAL]\n"
           "       portico --run-doors CONFIG DROPFILE [LOCAL]\n"
           "       portico --attach [NODE]\n"
           "       portico --web [ADDR:]PORT [--web-cert FILE | --web-insecure]\n"
           "       portico --help | -h | --version\n"
           "\n"
           "The door menu for a caller of a BBS. CONFIG is the menu configuration file;\n"
           "DROPFILE the host's drop file (DOOR32.SYS, DOOR.SYS, SFDOORS.DAT, CALLINFO.BBS,\n"
           "USERINFO.DAT) or PCBoard's system directory; LOCAL a visit of the sysop at the\n"
           "console. The chosen door's batch file is copied for the host to run next;\n"
           "with --run-doors Portico runs it itself and shows the menu again after it.\n"
           "--attach makes this terminal the sysop's console of the visit on a node;\n"
           "--web serves the consoles of every node to a browser (127.0.0.1 by default).\n"
           "\n"
           "Environment:\n"
           "  COMLINK       caller's line: stdio, fd:N, DEVICE, telnet:LINE, listen:HOST:PORT\n"
           "  LOCALCON      the sysop's terminal, a device or none (default /dev/tty)\n"
           "  PORTICO_CHARSET  the caller's character set: cp437, utf8 or auto\n"
           "  PORTICO_IDLE  idle minutes before a non-PCBoard caller is let go (5; 0: none)\n"
           "  PORTICO_RUN   the directory of the console sockets for --attach and --web\n"
           "  PORTICO_WEB_TOKEN_FILE  a file (mode 0600) holding the token --web asks for\n"
           "  DRIVE_X       the Linux directory of DOS drive X (DRIVE_C=/srv/bbs)\n"
           "  RETRY_COUNT   attempts to open a file another node holds (default 5)\n"
           "  WIKDEBUG      ON keeps a debug capture file\n"
           "  CAPFILE       the capture file's name (default DEBUG.OUT)\n"
           "  COMSPEC       the sysop's command interpreter for F5 (default SHELL)\n"
           "  LPT1..LPT3    the file or device behind each printer\n"
           "  PCB, OVCRT    /BIO in PCB, or OVCRT set: a screen of 25 rows\n"
           "  DOSMEM        bytes for the work buffers (default 524288)\n"
           "  COMBASE       the UART's base address, COMIRQ its IRQ (decimal)\n"
           "  NO16550       ON leaves the UART's FIFO alone\n"
           "\n"
           "Exit code: the caller's security level; 99 after a fatal error.\n"
           "More: man portico, and the README in /usr/share/doc/portico.\n";
}

void run_command_line() {
    // The notes for the host say portico, as this file's own messages do, whatever name
    // the program was run by.
    platform::host_note_name = "portico";
    if (platform::arg_count() == 0) refuse();
    const std::string first = platform::arg(1);
    if (first.starts_with('-')) {
        for (const option_row& row : options)
            if (row.name == first) {
                // A visit's arguments follow --run-doors; the other forms take options.
                if (first == "--run-doors") refuse_late_options(2);
                row.run();
            }
        refuse_unknown_option(first);
    }
    refuse_late_options(2);
    init_modules();
    portico_main();
}

}  // namespace menu
