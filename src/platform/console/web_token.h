// The web console's token: every request must carry it. Made at random for each start, or
// read from a file that only its owner can read (for a service that keeps one token);
// compared in constant time, so that the time of a refusal tells nothing of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr std::size_t token_random_bytes = 32;  // 64 hexadecimal digits
constexpr std::size_t min_token_length = 16;
constexpr std::size_t max_token_length = 256;

// A new token from the kernel's random source; empty when it gives none.
std::string make_token();

struct token_file {
    std::string token;  // empty when the file is refused
    std::string error;  // why
};

// The token in the file's first line, without trailing blanks. The file must be a regular
// file of this user's with no permission for group or others (0600 or 0400), the token
// printable ASCII of min_token_length to max_token_length characters.
token_file read_token_file(const std::string& path);

// Whether given is the token; the time it takes depends only on the token's length.
bool same_token(std::string_view given, std::string_view token);

}  // namespace platform
