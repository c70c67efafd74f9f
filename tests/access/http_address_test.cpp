// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "access/http_address.h"
#include "core/listing_state.h"

namespace skiffrail {
namespace {

TEST(HttpAddress, NormaliseAddress) {
    const std::pair<const char*, const char*> cases[] = {
        {"www.example.com/a.zip", "http://www.example.com/a.zip"},
        {"WWW.Example.com/a.zip", "http://WWW.Example.com/a.zip"},
        {"wwwx.example.com/a.zip", "wwwx.example.com/a.zip"},
        {"ftp.example.com/a.zip", "ftp.example.com/a.zip"},
        {"www", "www"},
        {"http://www.example.com/", "http://www.example.com/"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(NormaliseAddress(in), out) << in;
}

struct SplitCase {
    const char* address;
    const char* address_after;
    const char* login;
    const char* password;
};

TEST(HttpAddress, SplitCredentials) {
    const SplitCase cases[] = {
        {"http://ann:pw@host/a.zip", "http://host/a.zip", "ann", "pw"},
        {"http://ann@host/a.zip", "http://host/a.zip", "ann", ""},
        {"http://ann:p:w@host:8080/a.zip", "http://host:8080/a.zip", "ann", "p:w"},
        {"http://ann@host:8080/a.zip", "http://host:8080/a.zip", "ann", ""},  // the port's colon is no separator
        {"http://:pw@host/a.zip", "http://host/a.zip", "", "pw"},
        {"http://host/a@b.zip", "http://host/a@b.zip", "keep", "kept"},  // "@" in the path
        {"http://host/a.zip", "http://host/a.zip", "keep", "kept"},
        // The last "@" of the authority ends the credentials; the parts are percent-decoded.
        {"http://ann:s3cr@t@host/a.zip", "http://host/a.zip", "ann", "s3cr@t"},
        {"http://ann:s3cr%40t@host/a.zip", "http://host/a.zip", "ann", "s3cr@t"},
        {"http://us%3Aer:p%3aw@host/a.zip", "http://host/a.zip", "us:er", "p:w"},
        {"http://@sec@host/x", "http://host/x", "@sec", ""},
        {"http://ann:100%@host/x", "http://host/x", "ann", "100%"},  // a "%" without hex digits stays
        {"http://ann:pw@host/a@b.zip", "http://host/a@b.zip", "ann", "pw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        TFileInfo file;
        file.Address = c.address;
        file.Login = "keep";
        file.Password = "kept";
        SplitCredentials(file);
        EXPECT_EQ(file.Address, c.address_after);
        EXPECT_EQ(file.Login, c.login);
        EXPECT_EQ(file.Password, c.password);
    }
}

TEST(HttpAddress, RequestUrlHasNoCredentialsAndOnlyBytesAUrlMayHold) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://host/a.zip", "http://host/a.zip"},
        {"http://ann:pw@host:81/a.zip", "http://host:81/a.zip"},
        {"http://@sec@host/a.zip", "http://host/a.zip"},
        {"http://host/my file.zip", "http://host/my%20file.zip"},
        {"http://host/my%20file.zip", "http://host/my%20file.zip"},  // already encoded
        {"http://host/\xc3\xa9.zip", "http://host/%C3%A9.zip"},
        {"http://host/a\tb\x7f.zip?q=a b", "http://host/a%09b%7F.zip?q=a%20b"},
        {"http://host/[a]~!$&'()*+,;=:@.zip?x=1#f", "http://host/[a]~!$&'()*+,;=:@.zip?x=1#f"},
        {"https://host", "https://host"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(RequestUrl(in), out) << in;
}

TEST(HttpAddress, ServerOfDecidesWhetherCredentialsCarryOver) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://Host.Example/a.zip", "http://host.example:80"},
        {"http://host.example:80/b.zip", "http://host.example:80"},
        {"http://ann:pw@HOST.example/c", "http://host.example:80"},
        {"http://host.example:8080/a.zip", "http://host.example:8080"},
        {"https://host.example/a.zip", "https://host.example:443"},
        {"http://[::1]:81/a.zip", "http://[::1]:81"},
        {"http://host.example", "http://host.example:80"},
        {"HTTP://host.example/a.zip", ""},
        {"/srv/a.zip", ""},
    };
    for (const auto& [address, server] : cases) EXPECT_EQ(ServerOf(address), server) << address;
}

}  // namespace
}  // namespace skiffrail
