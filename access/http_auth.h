// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>

namespace skiffrail {

// Basic authentication: the line a request sends for its credentials, and the realm that a 401
// names for the login question.

std::string Base64(const std::string& bytes);

// "Authorization: Basic " and the credentials in Base64; empty without a login, when the request
// sends no such line (a password alone is not sent).
std::string AuthorizationLine(const std::string& login, const std::string& password);

// The realm of a WWW-Authenticate value (`Basic realm="Staff only", charset="UTF-8"`): its
// quoted or bare value, quoting undone, control characters left out and cut at kLongestRealm
// bytes, for a login question to name; empty when it names none.
std::string RealmOf(const std::string& challenge);
inline constexpr size_t kLongestRealm = 200;

}  // namespace skiffrail
