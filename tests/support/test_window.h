#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/session_window.h"
#include "core/task_loop.h"

namespace skiffrail::test {

// A window that records what the session does to it; its loop stands for the window's thread.
class TestWindow : public SessionWindow {
public:
    std::string address;
    std::string title;
    std::map<int, std::string> panels;
    std::map<int, Alignment> alignments;
    std::vector<std::string> messages;  // every text written into panel 0, in order
    std::map<SessionControl, bool> enabled;
    std::set<SessionTimer> running;
    std::vector<LoginAnswer> login_answers;  // answers to give, in order; Cancel when none left
    std::vector<std::string> login_questions;
    int rows = 0;
    int clear_count = 0;
    int fill_count = 0;
    int close_count = 0;
    TaskLoop loop;

    std::string AddressText() override { return address; }
    void SetAddressText(const std::string& text) override { address = text; }
    void SetTitle(const std::string& t) override { title = t; }
    std::string StatusText(int panel) override { return panels[panel]; }
    void SetStatusText(int panel, const std::string& text) override;
    Alignment StatusAlignment(int panel) override { return alignments[panel]; }
    void SetStatusAlignment(int panel, Alignment a) override { alignments[panel] = a; }
    void ClearList() override;
    void FillList() override;
    int ListRowCount() override { return rows; }
    void SetControlEnabled(SessionControl control, bool on) override { enabled[control] = on; }
    void StartTimer(SessionTimer timer) override { running.insert(timer); }
    void StopTimer(SessionTimer timer) override { running.erase(timer); }
    LoginAnswer AskLogin(const std::string& resource) override;
    void CloseWindow() override { ++close_count; }
    void PostToWindowThread(std::function<void()> step) override { loop.Post(std::move(step)); }
};

}  // namespace skiffrail::test
