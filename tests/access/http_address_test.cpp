#include <gtest/gtest.h>

#include "access/http_address.h"
#include "access/http_client.h"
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
        {"http://a@b@host/x", "http://b@host/x", "a", ""},  // the first "@" ends the credentials
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        FileInfo.Address = c.address;
        FileInfo.Login = "keep";
        FileInfo.Password = "kept";
        SplitCredentials();
        EXPECT_EQ(FileInfo.Address, c.address_after);
        EXPECT_EQ(FileInfo.Login, c.login);
        EXPECT_EQ(FileInfo.Password, c.password);
    }
    FileInfo.Address.clear();
    FileInfo.Login.clear();
    FileInfo.Password.clear();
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

TEST(HttpAddress, Base64) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"ann:secret", "YW5uOnNlY3JldA=="},
        {"\xff\xfe", "//4="},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Base64(in), out) << in;
}

}  // namespace
}  // namespace skiffrail
