// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/terminal_login.h"

#include <termios.h>
#include <unistd.h>
#include <cstdio>

#include "cli/stop_signals.h"
#include "core/control_escapes.h"

namespace skiffrail {

namespace {

// Prompts go to standard error and answers come from standard input, one line each, the login
// before the password. Echo is off only while the password line is read, and for that span the old
// settings are registered with the signal handling. The answer's ok is set only from the password
// read, so an early return leaves it as constructed.
bool ReadLine(std::string& line) {
    line.clear();
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        if (c == '\n') return true;
        line += static_cast<char>(c);
    }
    // A last line without a newline still counts; an empty line ended by one is an answer too.
    return !line.empty();
}

}  // namespace

LoginAnswer AskLoginOnTerminal(const LoginQuestion& question) {
    LoginAnswer answer;
    if (!::isatty(STDIN_FILENO)) return answer;
    std::fprintf(stderr, "Enter Password\n");
    if (question.refused) std::fprintf(stderr, "%s\n", kLoginRefusedText);
    std::fprintf(stderr, "Resource: %s\n", EscapeControls(question.resource).c_str());
    if (!question.realm.empty()) std::fprintf(stderr, "Realm: %s\n", EscapeControls(question.realm).c_str());
    std::fprintf(stderr, "Login: ");
    std::fflush(stderr);
    if (!ReadLine(answer.login)) return answer;

    std::fprintf(stderr, "Password: ");
    std::fflush(stderr);
    termios saved{};
    const bool echo_off = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (echo_off) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // A signal that ends the process at this question gives the echo back first.
        RestoreTerminalOnSignal(saved);
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &quiet);
    }
    const bool got = ReadLine(answer.password);
    if (echo_off) {
        ::tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
        // Only after the echo is back, so that a signal before this line still restores it.
        ForgetTerminalSettings();
    }
    std::fprintf(stderr, "\n");
    answer.ok = got;
    return answer;
}

}  // namespace skiffrail
