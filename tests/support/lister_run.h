// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace skiffrail::test {

struct ListerRun {
    int status = -1;
    std::string out, err;
};

// Runs skiffrail-list with args (shell words, already quoted), standard input from /dev/null
// and env (shell assignments) before it.
ListerRun RunLister(const std::string& args, const std::string& env = "");

}  // namespace skiffrail::test
