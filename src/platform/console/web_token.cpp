#include "platform/console/web_token.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

std::string make_token() {
    unsigned char random[token_random_bytes];
    std::size_t got = 0;
    while (got < sizeof random) {
        const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
        if (n <= 0) return {};
        got += static_cast<std::size_t>(n);
    }
    constexpr char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : random) {
        token += digits[b >> 4];
        token += digits[b & 15];
    }
    return token;
}

token_file read_token_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {{}, "cannot open the token file " + path};
    struct stat st {};
    std::string error;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        error = path + " is no regular file";
    else if (st.st_uid != ::geteuid())
        error = path + " is not this user's";
    else if ((st.st_mode & 077) != 0)
        error = path + " may be read by others: its mode must be 0600";
    std::string text;
    char buf[max_token_length + 2];
    ssize_t n = 0;
    while (error.empty() && text.size() <= max_token_length &&
           (n = ::read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    if (!error.empty()) return {{}, error};
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    const bool printable =
        std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
    if (!printable || text.size() < min_token_length || text.size() > max_token_length)
        return {{},
                path + ": the token must be " + std::to_string(min_token_length) + " to " +
                    std::to_string(max_token_length) + " printable characters without blanks"};
    return {text, {}};
}

bool same_token(std::string_view given, std::string_view token) {
    // Every byte of the token is looked at whatever matched before, and a given text of
    // another length differs all the same.
    unsigned diff = given.size() == token.size() ? 0 : 1;
    for (std::size_t i = 0; i < token.size(); ++i) {
        const unsigned g = i < given.size() ? static_cast<unsigned char>(given[i]) : 0u;
        diff |= g ^ static_cast<unsigned char>(token[i]);
    }
    return diff == 0 && !token.empty();
}

}  // namespace platform
