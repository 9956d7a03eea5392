// The web console's token: made at random, read from a file only its owner may read,
// compared whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fixtures/temp_dir.h"
#include "platform/console/web_token.h"

using namespace platform;

namespace {

TEST(WebToken, MadeTokensAreLongHexadecimalAndNeverTheSame) {
    const std::string a = make_token(), b = make_token();
    // Each random byte becomes two hexadecimal digits, which is why the text is twice
    // token_random_bytes long.
    EXPECT_EQ(a.size(), 2 * token_random_bytes);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
}

TEST(WebToken, OnlyTheWholeTokenIsTheToken) {
    const std::string token = "0123456789abcdef0123";
    struct compare_case {
        std::string given;
        bool same;
    };
    // The real token has 20 characters. The rows vary length and content separately, so a
    // comparison that stops at the shorter text, at a zero byte or before the last character fails
    // at least one of them.
    const compare_case cases[] = {
        {token, true},
        {"", false},
        {token.substr(0, 19), false},              // a prefix
        {token + "4", false},                      // longer
        {"1123456789abcdef0123", false},           // first byte
        {"0123456789abcdef0124", false},           // last byte
        {std::string(token.size(), '\0'), false},  // as long, nothing alike
        {token.substr(0, 10) + '\0' + token.substr(11), false},
    };
    for (const compare_case& c : cases) EXPECT_EQ(same_token(c.given, token), c.same) << c.given;
    EXPECT_FALSE(same_token("", ""));  // no token: nothing passes
}

TEST(WebToken, FileIsReadOnlyWhenItIsTheUsersAloneAndHoldsAToken) {
    fixtures::temp_dir dir;
    struct file_case {
        std::string bytes;
        mode_t mode;
        std::string token;  // empty: refused
        std::string error;  // a part of why
    };
    const std::string good = "a-token-of-the-sysops-own";
    // The good token has 25 characters and ends at the first blank or line end, so the second row
    // drops its blank, its CR and its second line. The row with blanks has 18 characters, long
    // enough to be refused for the blanks alone, and 257 is one over the upper limit.
    const file_case cases[] = {
        {good + "\n", 0600, good, ""},
        {good + " \r\nsecond line\n", 0400, good, ""},
        {good, 0640, "", "may be read by others"},
        {good, 0604, "", "may be read by others"},
        {"short\n", 0600, "", "the token must be 16 to 256 printable characters"},
        {"with a blank in it\n", 0600, "", "printable characters without blanks"},
        {std::string(257, 'x'), 0600, "", "16 to 256"},
        {"\n", 0600, "", "16 to 256"},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.bytes);
        dir.write("token", c.bytes);
        // The mode is set after the write, so the permissions under test do not depend on how the
        // fixture creates the file.
        ASSERT_EQ(::chmod(dir.at("token").c_str(), c.mode), 0);
        const token_file t = read_token_file(dir.at("token"));
        EXPECT_EQ(t.token, c.token);
        EXPECT_NE(t.error.find(c.error), std::string::npos) << t.error;
    }
    EXPECT_NE(read_token_file(dir.at("none")).error.find("cannot open"), std::string::npos);
    ASSERT_EQ(::mkdir(dir.at("dir").c_str(), 0700), 0);
    EXPECT_NE(read_token_file(dir.at("dir")).error.find("no regular file"), std::string::npos);
    // A good token with a private mode is put back first, so that only the link can be the reason
    // for the refusal below.
    dir.write("token", good);
    ::chmod(dir.at("token").c_str(), 0600);
    ASSERT_EQ(::symlink(dir.at("token").c_str(), dir.at("link").c_str()), 0);
    EXPECT_EQ(read_token_file(dir.at("link")).token, "");  // a link is not followed
    // Giving a file to another user needs root, so other users skip this check. The file still
    // holds a good token with mode 0600, which leaves its owner as the only ground for refusal.
    if (::geteuid() == 0) {                                // another user's file, however private
        ASSERT_EQ(::chown(dir.at("token").c_str(), 65534, 65534), 0);
        EXPECT_NE(read_token_file(dir.at("token")).error.find("is not this user's"),
                  std::string::npos);
    }
}

}  // namespace
