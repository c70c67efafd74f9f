/*
 * Records the session's calls in plain fields that tests read, and answers login questions from a
 * prepared queue.
 */
#include "support/test_window.h"

#include "core/entry_table.h"

namespace skiffrail::test {

void TestWindow::SetStatusText(int panel, const std::string& text) {
    panels[panel] = text;
    if (panel == 0) messages.push_back(text);
}

void TestWindow::ClearList() {
    rows = 0;
    ++clear_count;
}

void TestWindow::FillList() {
    // Counts the rows from the shared entry table, not from anything passed in.
    rows = EntryCount();
    ++fill_count;
}

LoginAnswer TestWindow::AskLogin(const std::string& resource) {
    login_questions.push_back(resource);
    if (login_answers.empty()) return {};
    LoginAnswer a = login_answers.front();
    login_answers.erase(login_answers.begin());
    return a;
}

}  // namespace skiffrail::test
