// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/lister_run.h"

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace skiffrail::test {

// Runs the lister through RunCommand and gathers its status and output. Standard error goes
// through a file in a temporary directory, which keeps it apart from standard output, and is read
// back before returning.
ListerRun RunLister(const std::string& args, const std::string& env) {
    TempDir dir;
    const std::string err_file = dir.Path() + "/stderr.txt";
    ListerRun r;
    r.status =
        RunCommand(env + " " + SKIFFRAIL_LIST_PATH + " " + args + " </dev/null 2>" + ShellQuote(err_file), &r.out);
    std::ifstream in(err_file);
    std::stringstream s;
    s << in.rdbuf();
    r.err = s.str();
    return r;
}

}  // namespace skiffrail::test
