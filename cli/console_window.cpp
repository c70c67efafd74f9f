/*
 * Keeps a listing session's status texts, echoes the non-empty ones of panel 0 to the message
 * stream, and asks for a login on the terminal. Both login lines come through one helper, and the
 * answer becomes ok only once a password line was read.
 */
#include "cli/console_window.h"

#include <termios.h>
#include <unistd.h>

#include "core/entry_table.h"

namespace skiffrail {

void ConsoleWindow::SetStatusText(int panel, const std::string& text) {
    panels_[panel] = text;
    if (panel == 0 && !text.empty()) {
        last_message_ = text;
        std::fprintf(messages_, "%s\n", text.c_str());
        std::fflush(messages_);
    }
}

void ConsoleWindow::FillList() { rows_ = EntryCount(); }

namespace {

bool ReadLine(std::string& line) {
    line.clear();
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        if (c == '\n') return true;
        line += static_cast<char>(c);
    }
    // A last line without a newline still counts; an end of input with nothing read does not.
    return !line.empty();
}

}  // namespace

LoginAnswer ConsoleWindow::AskLogin(const std::string& resource) {
    LoginAnswer answer;
    if (!::isatty(STDIN_FILENO)) return answer;
    std::fprintf(stderr, "Enter Password\nResource: %s\nLogin: ", resource.c_str());
    std::fflush(stderr);
    if (!ReadLine(answer.login)) return answer;

    std::fprintf(stderr, "Password: ");
    std::fflush(stderr);
    termios saved{};
    const bool echo_off = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    // Echo goes off only when the settings could be read, since the saved copy is what restores
    // it.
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
