#include "platform/dos/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_errors.h"
#include "platform/dos/dos_names.h"
#include "platform/os/process.h"

namespace platform {

namespace {

constexpr int first_file_handle = 5;
constexpr int handle_limit = 255;  // FILES=255

struct slot {
    int fd = -1;
    std::string path;                 // the Linux path it was opened as
    short whole_file_lock = F_UNLCK;  // the lock that the sharing mode took
    // The lock of a record or of the appends (lock_region, lock_appends): reads and writes
    // inside it take none of their own.
    short held_lock = F_UNLCK;
    off_t held_start = 0, held_length = 0;
    bool private_file = false;  // a replacement's new file, which no other process has open
    // A replacement: the file it is to replace and its own name until then.
    std::string target, temp;
    bool target_existed = false;
    struct stat target_stat {};  // the old file's mode and owner
    bool mode_given = false;     // copy_permissions gave it its mode: the old file's yields
};
std::array<slot, handle_limit> slots;

bool parent_exists(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A failure's reason, for the report to the host: the system's error (-1 for a reason of
// the program's own), the file and the words.
void note_reason(const std::string& path, std::string reason, int e = -1) {
    last_host_error = e;
    last_host_path = path;
    last_host_reason = std::move(reason);
}

std::uint16_t dos_error(int e, const std::string& path) {
    note_reason(path, std::strerror(e), e);
    switch (e) {
        case ENOENT: return parent_exists(path) ? dos_file_not_found : dos_path_not_found;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return dos_path_not_found;
        case EMFILE:
        case ENFILE: return dos_too_many_open_files;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
        case EBUSY:
        case EISDIR:
        case EAGAIN:
        case EEXIST:
        case ENOTEMPTY:
        case ENOSPC: return dos_access_denied;
        case EBADF: return dos_invalid_handle;
        case ENOMEM: return dos_out_of_memory;
        case EXDEV: return dos_not_same_device;
        default: return dos_general_failure;
    }
}

slot* slot_of(int handle) {
    if (handle < first_file_handle || handle >= handle_limit) return nullptr;
    slot& s = slots[static_cast<std::size_t>(handle)];
    return s.fd < 0 ? nullptr : &s;
}

int free_handle() {
    for (int h = first_file_handle; h < handle_limit; ++h)
        if (slots[static_cast<std::size_t>(h)].fd < 0) return h;
    return -1;
}

// A lock call's failure: another holder's lock is error 5; any other (no lock manager, as
// on a mount without one, or a server gone) is an error of its own, with the system's
// reason, rather than a file shared without locks.
std::uint16_t lock_failure(const slot& s, int e) {
    if (e == EAGAIN || e == EACCES) return dos_access_denied;
    note_reason(s.path, std::strerror(e), e);
    return dos_sharing_buffer_exceeded;
}

// F_OFD_SETLK on a range: 0 or lock_failure.
std::uint16_t set_lock(const slot& s, short type, off_t start, off_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (::fcntl(s.fd, F_OFD_SETLK, &fl) == 0) return 0;
    return lock_failure(s, errno);
}

// Sharing locks cover the whole file and beyond; record and append locks end before this
// offset, so a look here sees only the sharing modes of other opens.
constexpr off_t sharing_probe = off_t{1} << 62;
constexpr off_t append_lock_length = off_t{1} << 61;

// Error 5 while another open's sharing mode forbids an open that wants `type`; 0 when none
// does, or lock_failure when the file system cannot tell.
std::uint16_t sharing_conflict(const slot& s, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = sharing_probe;
    fl.l_len = 1;
    if (::fcntl(s.fd, F_OFD_GETLK, &fl) != 0) return lock_failure(s, errno);
    return fl.l_type != F_UNLCK ? dos_access_denied : 0;
}

// Whether a read (or a write) of the range must lock it itself: not when the sharing mode's
// lock or the held lock already keeps other writers (or every other process) out.
bool needs_range_lock(const slot& s, off_t pos, off_t count, bool write) {
    if (s.private_file || pos < 0) return false;
    if (write ? s.whole_file_lock == F_WRLCK : s.whole_file_lock != F_UNLCK) return false;
    bool held = s.held_lock == F_WRLCK || (!write && s.held_lock == F_RDLCK);
    return !(held && pos >= s.held_start && pos + count <= s.held_start + s.held_length);
}

// The descriptor under a handle; a failed look at another holder's lock closes it again.
dos_result install(slot opened) {
    int h = free_handle();
    if (h < 0) {
        ::close(opened.fd);
        return {0, dos_too_many_open_files};
    }
    slots[static_cast<std::size_t>(h)] = std::move(opened);
    return {h, 0};
}

dos_result refuse(const slot& opened, std::uint16_t error) {
    ::close(opened.fd);
    return {0, error};
}

// The refusal of a name that is no regular file.
dos_result not_a_file(const std::string& path, std::uint16_t error) {
    note_reason(path, "not a regular file");
    return {0, error};
}

// What a descriptor just opened may be: a regular file; for writing, also a device (a
// capture file on a terminal); never a FIFO or a socket, whose reads and writes wait on
// another program. A file taken is blocking again.
bool usable_file(int fd, bool writing) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode) && !(writing && S_ISCHR(st.st_mode))) return false;
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// A replacement still open when the process ends (a fatal error during the write) was
// never completed: its file goes.
void abandon_all_replacements() {
    for (int h = first_file_handle; h < handle_limit; ++h)
        if (!slots[static_cast<std::size_t>(h)].temp.empty()) abandon_replacement(h);
}

bool read_only(const std::string& path, const struct stat& st) {
    return (st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// Why an existing file may not be replaced, empty when it may.
std::string existing_obstacle(const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (read_only(path, st)) return "the file is read-only";
    return {};
}

// The file a name stands for: a symbolic link is followed, so that the file it names is
// replaced rather than the link.
std::string replaced_path(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string resolved = real;
    std::free(real);
    return resolved;
}

std::string directory_of(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The directory a replacement of the file is made in, as the host names it.
std::string full_directory_of(const std::string& path) {
    std::string dir = directory_of(path);
    if (dir == ".") return current_directory();
    return dir.starts_with('/') ? dir : current_directory() + "/" + dir;
}

std::string no_new_file_in(const std::string& path, int e) {
    return "no new file can be made in " + full_directory_of(path) + ": " + std::strerror(e);
}

// ".portico-HOST-": the start of the names of this machine's replacements, then the
// writer's process and mkostemp's six characters, so that the start of a later visit can
// tell the files a dead writer left from those another machine's node is writing.
std::string replacement_prefix(std::string_view host) {
    std::string prefix = ".portico-";
    for (char c : host.substr(0, 64))
        prefix += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '_';
    return prefix + "-";
}

// The process that wrote a replacement of this machine, from its name; 0 for another name.
pid_t replacement_writer(std::string_view name, std::string_view prefix) {
    constexpr std::size_t random_part = 6;
    if (!name.starts_with(prefix) || name.size() < prefix.size() + random_part + 2) return 0;
    std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - random_part);
    if (!rest.ends_with('-')) return 0;
    rest.remove_suffix(1);
    if (rest.empty() || rest.size() > 9 || rest.find_first_not_of("0123456789") != rest.npos)
        return 0;
    return static_cast<pid_t>(std::stol(std::string(rest)));
}

void sync_directory(const std::string& path) {
    int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool last_error_means_gone() {
    return last_host_error == ENOENT || last_host_error == ESTALE || last_host_error == EIO;
}

dos_result open_file(std::string_view name, std::uint8_t mode) {
    host_name host = map_dos_name(name);
    if (host.error) return {0, host.error};
    int flags;
    switch (mode & 0x07) {
        case access_read: flags = O_RDONLY; break;
        case access_write: flags = O_WRONLY; break;
        case access_read_write: flags = O_RDWR; break;
        default: return {0, dos_invalid_access_code};
    }
    slot opened;
    opened.fd = ::open(host.path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (opened.fd < 0 && errno == ENXIO) return not_a_file(host.path, dos_file_not_found);
    if (opened.fd < 0) return {0, dos_error(errno, host.path)};
    opened.path = host.path;
    struct stat st {};
    if (::fstat(opened.fd, &st) == 0 && S_ISDIR(st.st_mode))
        return refuse(opened, dos_access_denied);
    if (!usable_file(opened.fd, (mode & 0x07) != access_read)) {
        refuse(opened, 0);
        return not_a_file(host.path, dos_file_not_found);
    }

    // Another open's sharing mode: a deny-all refuses every open, a deny-write one that
    // writes.
    short wanted = (mode & 0x07) == access_read ? F_RDLCK : F_WRLCK;
    if (std::uint16_t e = sharing_conflict(opened, wanted)) return refuse(opened, e);

    short lock = F_UNLCK;
    switch (mode & 0x70) {
        case share_deny_write: lock = F_RDLCK; break;
        case share_deny_all:
        case share_deny_read: lock = (mode & 0x07) == access_read ? F_RDLCK : F_WRLCK; break;
        default: break;
    }
    // An exclusive lock needs write access and a shared one read access.
    if (lock == F_RDLCK && (mode & 0x07) == access_write) lock = F_UNLCK;
    if (lock != F_UNLCK)
        if (std::uint16_t e = set_lock(opened, lock, 0, 0)) return refuse(opened, e);
    opened.whole_file_lock = lock;
    return install(std::move(opened));
}

dos_result create_file(std::string_view name, bool truncate) {
    host_name host = map_dos_name(name);
    if (host.error) return {0, host.error};
    slot opened;
    opened.fd =
        ::open(host.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (opened.fd < 0 && errno == ENXIO) return not_a_file(host.path, dos_access_denied);
    if (opened.fd < 0) return {0, dos_error(errno, host.path)};
    opened.path = host.path;
    if (!usable_file(opened.fd, true)) {
        refuse(opened, 0);
        return not_a_file(host.path, dos_access_denied);
    }
    // Truncating a file that another node holds open with a sharing lock is refused, as
    // DOS refuses to create over a file open in a deny mode.
    if (std::uint16_t e = sharing_conflict(opened, F_WRLCK)) return refuse(opened, e);
    if (truncate && ::ftruncate(opened.fd, 0) != 0)
        return refuse(opened, dos_error(errno, host.path));
    return install(std::move(opened));
}

dos_result read_file(int handle, void* buffer, std::uint16_t count, bool check_locks) {
    slot* s = slot_of(handle);
    if (!s) return {0, dos_invalid_handle};
    if (count == 0) return {0, 0};
    off_t pos = ::lseek(s->fd, 0, SEEK_CUR);
    bool range_lock = check_locks && needs_range_lock(*s, pos, count, false);
    if (range_lock)
        if (std::uint16_t e = set_lock(*s, F_RDLCK, pos, count)) return {0, e};
    std::size_t got = 0;
    int error = 0;
    while (got < count) {
        ssize_t n = ::read(s->fd, static_cast<char*>(buffer) + got, count - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    if (range_lock) set_lock(*s, F_UNLCK, pos, count);
    if (error && got == 0) return {0, dos_error(error, s->path)};
    return {static_cast<std::int64_t>(got), 0};
}

dos_result write_file(int handle, const void* buffer, std::uint16_t count) {
    slot* s = slot_of(handle);
    if (!s) return {0, dos_invalid_handle};
    if (count == 0) return {0, 0};
    off_t pos = ::lseek(s->fd, 0, SEEK_CUR);
    bool range_lock = needs_range_lock(*s, pos, count, true);
    if (range_lock)
        if (std::uint16_t e = set_lock(*s, F_WRLCK, pos, count)) return {0, e};
    std::size_t put = 0;
    int error = 0;
    while (put < count) {
        ssize_t n = ::write(s->fd, static_cast<const char*>(buffer) + put, count - put);
        if (n > 0) {
            put += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
    }
    if (range_lock) set_lock(*s, s->whole_file_lock, pos, count);
    if (error == ENOSPC || error == EFBIG)  // a short count, as DOS gives it
        note_reason(s->target.empty() ? s->path : s->target, std::strerror(error), error);
    else if (error && put == 0)
        return {0, dos_error(error, s->path)};
    return {static_cast<std::int64_t>(put), 0};
}

dos_result seek_file(int handle, std::int32_t offset, int method) {
    slot* s = slot_of(handle);
    if (!s) return {0, dos_invalid_handle};
    int whence = method == 0 ? SEEK_SET : method == 1 ? SEEK_CUR : method == 2 ? SEEK_END : -1;
    if (whence < 0) return {0, 1};
    off_t pos = ::lseek(s->fd, offset, whence);
    if (pos < 0) return {0, errno == EINVAL ? std::uint16_t{1} : dos_error(errno, "")};
    return {static_cast<std::int64_t>(static_cast<std::uint32_t>(pos)), 0};
}

std::uint16_t close_file(int handle) {
    slot* s = slot_of(handle);
    if (!s) return dos_invalid_handle;
    if (!s->temp.empty()) ::unlink(s->temp.c_str());
    int rc = ::close(s->fd);
    *s = slot{};
    return rc == 0 || errno == EINTR ? 0 : dos_error(errno, "");
}

std::uint16_t delete_file(std::string_view name) {
    host_name host = map_dos_name(name);
    if (host.error) return host.error;
    struct stat st {};
    if (::lstat(host.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dos_access_denied;
    if (::unlink(host.path.c_str()) != 0) return dos_error(errno, host.path);
    return 0;
}

std::uint16_t rename_file(std::string_view from, std::string_view to) {
    host_name a = map_dos_name(from);
    if (a.error) return a.error;
    host_name b = map_dos_name(to);
    if (b.error) return b.error;
    struct stat st {};
    // DOS never renames over an existing file.
    if (::lstat(b.path.c_str(), &st) == 0) return dos_access_denied;
    if (::rename(a.path.c_str(), b.path.c_str()) != 0) return dos_error(errno, a.path);
    return 0;
}

static bool wild_match(const char* pat, const char* name) {
    for (;; ++pat, ++name) {
        if (*pat == '*') {
            for (const char* n = name;; ++n) {
                if (wild_match(pat + 1, n)) return true;
                if (!*n) return false;
            }
        }
        if (!*pat) return !*name;
        if (!*name) return false;
        char a = *pat, b = *name;
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
        if (a != '?' && a != b) return false;
    }
}

bool find_first(std::string_view name) {
    std::string dos(name);
    std::size_t cut = dos.find_last_of("\\/:");
    std::string last = cut == std::string::npos ? dos : dos.substr(cut + 1);
    if (last.find_first_of("*?") == std::string::npos) {
        host_name host = map_dos_name(name);
        struct stat st {};
        return !host.error && ::lstat(host.path.c_str(), &st) == 0;
    }
    std::string dir_part = cut == std::string::npos ? "" : dos.substr(0, cut + 1);
    host_name dir = map_dos_name(dir_part.empty() ? "." : dir_part);
    if (dir.error) return false;
    DIR* d = ::opendir(dir.path.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = ::readdir(d)) {
        if (wild_match(last.c_str(), e->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// The lock that reads and writes inside the range then need not take.
std::uint16_t hold_lock(slot& s, short type, off_t start, off_t length) {
    std::uint16_t e = set_lock(s, type, start, length);
    if (e == 0) {
        s.held_lock = type;
        s.held_start = start;
        s.held_length = length;
    }
    return e;
}

std::uint16_t lock_region(int handle, std::uint32_t offset, std::uint32_t length, bool exclusive) {
    slot* s = slot_of(handle);
    if (!s) return dos_invalid_handle;
    if (length == 0) return 0;
    return hold_lock(*s, exclusive ? F_WRLCK : F_RDLCK, offset, length);
}

std::uint16_t lock_appends(int handle) {
    slot* s = slot_of(handle);
    if (!s) return dos_invalid_handle;
    return hold_lock(*s, F_WRLCK, 0, append_lock_length);
}

void copy_permissions(int from, int to) {
    slot* a = slot_of(from);
    slot* b = slot_of(to);
    struct stat st {};
    if (!a || !b || ::fstat(a->fd, &st) != 0) return;
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(b->fd, st.st_mode & 07777 & ~mask);
    b->mode_given = true;
}

dos_result create_replacement(std::string_view name) {
    host_name host = map_dos_name(name);
    if (host.error) return {0, host.error};
    std::string target = replaced_path(host.path);
    struct stat st {};
    bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed) {
        // Only a regular file is replaced: a device or a pipe that a host names stays.
        if (std::string obstacle = existing_obstacle(target, st); !obstacle.empty()) {
            note_reason(target, obstacle);
            return {0, dos_access_denied};
        }
        slot old;
        old.fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        old.path = target;
        std::uint16_t held = old.fd >= 0 ? sharing_conflict(old, F_WRLCK) : 0;
        if (old.fd >= 0) ::close(old.fd);
        if (held == dos_access_denied) note_reason(target, "another node has it open");
        if (held) return {0, held};
    } else if (!parent_exists(target)) {
        note_reason(target, no_new_file_in(target, ENOENT), ENOENT);
        return {0, dos_path_not_found};
    }
    std::string temp = directory_of(target) + "/" + replacement_prefix(machine_name()) +
                       std::to_string(::getpid()) + "-XXXXXX";
    slot fresh;
    fresh.fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fresh.fd < 0) {
        const int e = errno;
        const std::uint16_t error = dos_error(e, target);
        note_reason(target, no_new_file_in(target, e), e);
        return {0, error};
    }
    fresh.path = temp;
    fresh.private_file = true;
    dos_result r = install(std::move(fresh));
    if (!r.ok()) {
        ::unlink(temp.c_str());
        return r;
    }
    static bool hook_added = false;
    if (!hook_added) add_exit_hook(abandon_all_replacements);
    hook_added = true;
    slot& s = slots[static_cast<std::size_t>(r.value)];
    s.target = target;
    s.temp = temp;
    s.target_existed = existed;
    s.target_stat = st;
    return r;
}

std::uint16_t commit_replacement(int handle) {
    slot* s = slot_of(handle);
    if (!s || s->temp.empty()) return 6;
    int error = 0;
    if (s->target_existed) {
        // Only a privileged process may give a file away; the mode stays either way.
        if (s->target_stat.st_uid != ::geteuid() || s->target_stat.st_gid != ::getegid()) {
            int ignored = ::fchown(s->fd, s->target_stat.st_uid, s->target_stat.st_gid);
            (void)ignored;
        }
    }
    // A mode that copy_permissions chose stays; otherwise the old file's, or a new file's.
    if (!s->mode_given && s->target_existed) {
        ::fchmod(s->fd, s->target_stat.st_mode & 07777);
    } else if (!s->mode_given) {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(s->fd, 0666 & ~mask);
    }
    if (::fsync(s->fd) != 0) error = errno;
    if (!error && ::rename(s->temp.c_str(), s->target.c_str()) != 0) error = errno;
    if (!error) {
        sync_directory(s->target);
        s->temp.clear();
    }
    std::string target = s->target;
    close_file(handle);
    if (!error) return 0;
    const std::uint16_t code = dos_error(error, target);
    note_reason(target, "the new file could not take its place: " + last_host_reason, error);
    return code;
}

void abandon_replacement(int handle) { close_file(handle); }

std::string replacement_obstacle(std::string_view name) {
    host_name host = map_dos_name(name);
    if (host.error) return {};
    std::string target = replaced_path(host.path);
    struct stat st {};
    std::string obstacle;
    if (::stat(target.c_str(), &st) == 0) obstacle = existing_obstacle(target, st);
    if (obstacle.empty() &&
        ::faccessat(AT_FDCWD, directory_of(target).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        const int e = errno;
        note_reason(target, no_new_file_in(target, e), e);
        return last_host_reason;
    }
    if (!obstacle.empty()) note_reason(target, obstacle);
    return obstacle;
}

int remove_dead_replacements(std::string_view dir_name) {
    host_name host = map_dos_name(dir_name.empty() ? "." : dir_name);
    if (host.error) return 0;
    DIR* d = ::opendir(host.path.c_str());
    if (!d) return 0;
    const std::string prefix = replacement_prefix(machine_name());
    int removed = 0;
    while (dirent* e = ::readdir(d)) {
        pid_t writer = replacement_writer(e->d_name, prefix);
        // kill(0) answers ESRCH only for a process that does not exist; one of another
        // user's, or a pid used again by another program, keeps its file.
        if (writer <= 0 || writer == ::getpid() || ::kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        std::string path = host.path + "/" + e->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(d);
    return removed;
}

std::uint16_t change_dir(std::string_view name) {
    host_name host = map_dos_name(name);
    if (host.error) return host.error;
    if (::chdir(host.path.c_str()) != 0) return dos_error(errno, host.path);
    return 0;
}

std::optional<std::uint64_t> directory_device(std::string_view name) {
    host_name host = map_dos_name(name);
    struct stat st {};
    if (host.error || ::stat(directory_of(host.path).c_str(), &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_dev);
}

std::int64_t regular_file_size(std::string_view name) {
    host_name host = map_dos_name(name);
    struct stat st {};
    if (host.error || ::stat(host.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

}  // namespace platform
