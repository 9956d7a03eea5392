// The web console, which `portico --web` runs: a program of its own, so that no visit maps
// the web server and its TLS library.
#include <string>
#include <vector>

#include "platform/console/web_console.h"
#include "platform/os/crash_signals.h"
#include "platform/os/process.h"
#include "support/fatal.h"

int main(int argc, char** argv) {
    platform::catch_crash_signals(support::error_log_name);
    platform::start_process(argc, argv);
    std::vector<std::string> args;
    for (int i = 1; i <= platform::arg_count(); ++i) args.push_back(platform::arg(i));
    platform::exit_process(platform::web_console(args));
}
