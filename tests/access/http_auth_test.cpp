// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "access/http_auth.h"

namespace skiffrail {
namespace {

TEST(HttpAuth, Base64) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"ann:secret", "YW5uOnNlY3JldA=="},
        {"\xff\xfe", "//4="},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Base64(in), out) << in;
}

struct AuthorizationCase {
    const char* login;
    const char* password;
    std::string line;
};

// A request sends its credentials only with a login; an empty password is still sent.
TEST(HttpAuth, AuthorizationLine) {
    const AuthorizationCase cases[] = {
        {"ann", "secret", "Authorization: Basic YW5uOnNlY3JldA=="},
        {"ann", "", "Authorization: Basic YW5uOg=="},
        {"", "secret", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AuthorizationLine(c.login, c.password), c.line) << c.login << ":" << c.password;
}

// The realm a login question names, from what servers send in WWW-Authenticate.
TEST(HttpAuth, RealmOfAChallenge) {
    const std::pair<std::string, std::string> cases[] = {
        {R"(Basic realm="Staff only")", "Staff only"},
        {R"(Basic realm="Staff only", charset="UTF-8")", "Staff only"},
        {R"(Basic charset="UTF-8", REALM = "x")", "x"},
        {"Basic realm=bare, charset=UTF-8", "bare"},
        {R"(Basic realm="say \"hi\" \\ there")", R"(say "hi" \ there)"},
        {R"(Digest nonce="realm=not-this", realm="this")", "this"},
        {R"(Basic myrealm="no", realm="yes")", "yes"},
        {"Basic realm=\"a\x01\tb\x7f\"", "ab"},
        {"Negotiate", ""},
        {R"(Basic realm="unterminated)", "unterminated"},
        {"Basic realm=\"" + std::string(300, 'r') + "\"", std::string(kLongestRealm, 'r')},
        // Cut before a character whose bytes would be split.
        {"Basic realm=\"" + std::string(kLongestRealm - 1, 'r') + "\xD0\x96\"", std::string(kLongestRealm - 1, 'r')},
    };
    for (const auto& [challenge, realm] : cases) EXPECT_EQ(RealmOf(challenge), realm) << challenge;
}

}  // namespace
}  // namespace skiffrail
