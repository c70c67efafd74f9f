#include "cli/terminal_login.h"

#include <termios.h>
#include <unistd.h>
#include <cstdio>

namespace skiffrail {

namespace {

bool ReadLine(std::string& line) {
    line.clear();
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        if (c == '\n') return true;
        line += static_cast<char>(c);
    }
    return !line.empty();
}

}  // namespace

LoginAnswer AskLoginOnTerminal(const std::string& resource) {
    LoginAnswer answer;
    if (!::isatty(STDIN_FILENO)) return answer;
    std::fprintf(stderr, "Enter Password\nResource: %s\nLogin: ", resource.c_str());
    std::fflush(stderr);
    if (!ReadLine(answer.login)) return answer;

    std::fprintf(stderr, "Password: ");
    std::fflush(stderr);
    termios saved{};
    const bool echo_off = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (echo_off) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &quiet);
    }
    const bool got = ReadLine(answer.password);
    if (echo_off) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
    std::fprintf(stderr, "\n");
    answer.ok = got;
    return answer;
}

}  // namespace skiffrail
