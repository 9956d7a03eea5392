/*
 * Holds the command line and the exit hooks, and wraps the system's answers about the process in
 * plain values. Failures mostly come back as an empty string or a fallback. exit_process runs the
 * hooks before the C library's own exit work.
 */
#include "platform/os/process.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>

#include "platform/os/clock.h"
#include "platform/os/descriptors.h"

namespace platform {

namespace {
std::vector<std::string> command_line;
std::vector<void (*)()> exit_hooks;
}  // namespace

void start_process(int argc, char** argv) {
    // Before the program opens anything of its own.
    note_inherited_descriptors();
    count_time_from_now();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    set_command_line(std::move(args));
}

void set_command_line(std::vector<std::string> args) { command_line = std::move(args); }

int arg_count() { return static_cast<int>(command_line.size()); }

// The program name is not stored, so argument 1 is element 0.
std::string arg(int i) {
    if (i < 1 || i > arg_count()) return {};
    return command_line[static_cast<std::size_t>(i - 1)];
}

// The name is copied because a string_view need not end in a null, which getenv() needs. A
// variable set to nothing looks the same as an unset one.
std::string get_env(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    return v ? std::string(v) : std::string();
}

std::string current_directory() {
    std::vector<char> buf(4096);
    if (!::getcwd(buf.data(), buf.size())) return "/";
    return buf.data();
}

std::string program_directory() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    // readlink() cuts a long path without saying so, so a result that fills the buffer is refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
    std::string path(buf, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/'));
}

int replace_process(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the call.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    return errno;
}

std::string machine_name() {
    struct utsname u {};
    return ::uname(&u) == 0 ? std::string(u.nodename) : std::string();
}

int process_id() { return static_cast<int>(::getpid()); }

std::size_t heap_max_avail() {
    long pages = ::sysconf(_SC_AVPHYS_PAGES);
    long page_size = ::sysconf(_SC_PAGESIZE);
    // sysconf() gives -1 when it cannot tell; the answer is then no limit.
    if (pages <= 0 || page_size <= 0) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size);
}

void add_exit_hook(void (*hook)()) { exit_hooks.push_back(hook); }

void exit_process(int code) {
    // A hook that ends the process itself must not run the others twice.
    std::vector<void (*)()> hooks;
    hooks.swap(exit_hooks);
    // Set before the hooks run so that they can read it. Only the low eight bits survive: 256
    // becomes 0 and -1 becomes 255.
    ending_code = code & 0xFF;
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
    std::exit(code & 0xFF);
}

}  // namespace platform
