#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "core/session_window.h"
#include "core/task_loop.h"

namespace skiffrail {

// The listing session's window for the terminal: panel 0 texts go to standard error as they
// are written; the list itself is printed by the caller from the entry table.
class ConsoleWindow : public SessionWindow {
public:
    explicit ConsoleWindow(std::string address, std::FILE* messages = stderr)
        : address_(std::move(address)), messages_(messages) {}

    TaskLoop& Loop() { return loop_; }
    const std::string& LastMessage() const { return last_message_; }
    // Whether the listing got as far as its worker (and so has totals to show).
    bool ListTimerStarted() const { return list_timer_started_; }

    std::string AddressText() override { return address_; }
    void SetAddressText(const std::string& text) override { address_ = text; }
    void SetTitle(const std::string&) override {}
    std::string StatusText(int panel) override { return panels_[panel]; }
    void SetStatusText(int panel, const std::string& text) override;
    Alignment StatusAlignment(int panel) override { return alignments_[panel]; }
    void SetStatusAlignment(int panel, Alignment alignment) override { alignments_[panel] = alignment; }
    void ClearList() override { rows_ = 0; }
    void FillList() override;
    int ListRowCount() override { return rows_; }
    void SetControlEnabled(SessionControl, bool) override {}
    void StartTimer(SessionTimer timer) override { list_timer_started_ |= timer == SessionTimer::ListViewTimer; }
    void StopTimer(SessionTimer) override {}
    // Asks on the terminal when standard input is one; otherwise the answer is Cancel.
    LoginAnswer AskLogin(const std::string& resource) override;
    void CloseWindow() override {}
    void PostToWindowThread(std::function<void()> step) override { loop_.Post(std::move(step)); }

private:
    std::string address_;
    std::FILE* messages_;
    std::map<int, std::string> panels_;
    std::map<int, Alignment> alignments_;
    std::string last_message_;
    int rows_ = 0;
    bool list_timer_started_ = false;
    TaskLoop loop_;
};

}  // namespace skiffrail
