// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/stop_signals.h"

#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdio>

namespace skiffrail {

namespace {

std::atomic<int> g_signals{0};
// The signal that stopped the work, 0 for none.
std::atomic<int> g_stopped_by{0};
termios g_terminal{};
std::atomic<bool> g_restore_terminal{false};
std::atomic<bool> g_stoppable_work{false};
// The record whose outcome a first signal sets; set once, before the handlers are installed.
std::atomic<TThreadInfo*> g_stopped_thread{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<TThreadInfo*>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free &&
                  std::atomic<int32_t>::is_always_lock_free,
              "the signal handler reads and writes these");

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

// Puts the default action back and raises sig: the process ends by it once sig is unblocked (at
// once outside a handler, as the handler returns inside one).
void RaiseWithDefaultAction(int sig) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(sig, &plain, nullptr);
    ::raise(sig);
}

extern "C" void OnStopSignal(int sig) {
    const bool first = g_signals.fetch_add(1) == 0;
    TThreadInfo* thread = g_stopped_thread.load();
    if (first && (thread->ThreadId.load() != 0 || g_stoppable_work.load())) {
        g_stopped_by.store(sig);
        thread->RequestEnd(OutcomeCode::Aborted);  // as Stop in the window
        return;
    }
    if (g_restore_terminal.load()) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal);
    RaiseWithDefaultAction(sig);
}

}  // namespace

void InstallStopSignals(TThreadInfo& thread) {
    g_stopped_thread.store(&thread);
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaddset(&stop.sa_mask, SIGINT);
    sigaddset(&stop.sa_mask, SIGTERM);
    // Calls interrupted by a first signal that only stops the reader go on.
    stop.sa_flags = SA_RESTART;
    for (int sig : kStopSignals) {
        struct sigaction former {};
        // The shell ignores SIGINT for a background job: the user's Ctrl+C is not meant for it.
        if (::sigaction(sig, nullptr, &former) == 0 && former.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &stop, nullptr);
    }
}

void EndByStopSignal() {
    const int sig = g_stopped_by.load();
    if (sig == 0) return;
    // What the program wrote before the stop is kept; the default action would not flush it.
    std::fflush(stdout);
    std::fflush(stderr);
    RaiseWithDefaultAction(sig);
}

void RestoreTerminalOnSignal(const termios& settings) {
    g_restore_terminal.store(false);
    g_terminal = settings;
    g_restore_terminal.store(true);
}

void SetStoppableWork(bool running) { g_stoppable_work.store(running); }

void ForgetTerminalSettings() { g_restore_terminal.store(false); }

}  // namespace skiffrail
