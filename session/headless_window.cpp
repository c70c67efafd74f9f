// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/headless_window.h"

namespace skiffrail {

void HeadlessWindow::SetStatusText(StatusPanel panel, const std::string& text) {
    panels[panel] = text;
    // Other panels keep their latest text only.
    if (panel != StatusPanel::Message) return;
    messages.push_back(text);
}

void HeadlessWindow::ClearList() {
    rows = 0;
    ++clear_count;
}

void HeadlessWindow::FillList() {
    // The count is taken now; rows added to the table later show at the next call.
    rows = rows_table_.Count();
    ++fill_count;
}

LoginAnswer HeadlessWindow::AskLogin(const LoginQuestion& question) {
    login_questions.push_back(question);
    // The callback goes first and leaves the queued answers unused.
    if (ask_login) return ask_login(question);
    if (login_answers.empty()) return {};
    LoginAnswer a = login_answers.front();
    // Each queued answer serves one question.
    login_answers.erase(login_answers.begin());
    return a;
}

}  // namespace skiffrail
