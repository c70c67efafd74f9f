// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/entry_table.h"
#include "session/session_window.h"
#include "session/task_loop.h"

namespace skiffrail {

// A window without a display for the lister and the tests: it keeps what the session does to
// it, and its loop stands for the window's thread.
class HeadlessWindow : public SessionWindow {
public:
    // rows is the table of the listings this window shows: FillList counts it.
    explicit HeadlessWindow(const EntryTable& rows) : rows_table_(rows) {}

    std::string address;
    std::string title;
    std::map<StatusPanel, std::string> panels;
    std::map<StatusPanel, Alignment> alignments;
    std::vector<std::string> messages;  // every text written into the message panel, in order
    std::map<SessionControl, bool> enabled;
    std::set<SessionTimer> running;
    int rows = 0;
    int clear_count = 0;
    int fill_count = 0;
    int close_count = 0;
    std::vector<std::string> history;  // the addresses handed to AddToHistory, in order
    TaskLoop loop;

    // Answers the login question; without one, the answers of login_answers in order, then Cancel.
    std::function<LoginAnswer(const LoginQuestion& question)> ask_login;
    std::vector<LoginAnswer> login_answers;
    std::vector<LoginQuestion> login_questions;

    std::string AddressText() override { return address; }
    void SetAddressText(const std::string& text) override { address = text; }
    void SetTitle(const std::string& t) override { title = t; }
    std::string StatusText(StatusPanel panel) override { return panels[panel]; }
    void SetStatusText(StatusPanel panel, const std::string& text) override;
    Alignment StatusAlignment(StatusPanel panel) override { return alignments[panel]; }
    void SetStatusAlignment(StatusPanel panel, Alignment a) override { alignments[panel] = a; }
    void ClearList() override;
    void FillList() override;
    int ListRowCount() override { return rows; }
    void SetControlEnabled(SessionControl control, bool on) override { enabled[control] = on; }
    void StartTimer(SessionTimer timer) override { running.insert(timer); }
    void StopTimer(SessionTimer timer) override { running.erase(timer); }
    LoginAnswer AskLogin(const LoginQuestion& question) override;
    void AddToHistory(const std::string& a) override { history.push_back(a); }
    void CloseWindow() override { ++close_count; }
    void PostToWindowThread(std::function<void()> step) override { loop.Post(std::move(step)); }

private:
    const EntryTable& rows_table_;
};

}  // namespace skiffrail
