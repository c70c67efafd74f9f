// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace skiffrail::test {

// One member as compared with an archiver's listing: texts as skiffrail-list shows them, dates
// as "YY-MM-DD HH:MM:SS".
struct Member {
    std::string name, size, compressed, crc, date, comment;
    bool operator==(const Member&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Member& m);

std::vector<std::string> Lines(const std::string& text);

// The rows of skiffrail-list ARCHIVE in the C locale; its standard error goes to err, and a
// status other than 0 fails the test.
std::vector<Member> ListedMembers(const std::string& archive, std::string* err);

}  // namespace skiffrail::test
