#include "cli/stop_signals.h"

#include <unistd.h>
#include <atomic>
#include <csignal>

namespace skiffrail {

namespace {

std::atomic<int> g_signals{0};
termios g_terminal{};
std::atomic<bool> g_restore_terminal{false};
std::atomic<bool> g_stoppable_work{false};
// The record whose outcome a first signal sets; set once, before the handlers are installed.
std::atomic<TThreadInfo*> g_stopped_thread{nullptr};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<TThreadInfo*>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free &&
                  std::atomic<int32_t>::is_always_lock_free,
              "the signal handler reads and writes these");

extern "C" void OnStopSignal(int sig) {
    const bool first = g_signals.fetch_add(1) == 0;
    TThreadInfo* thread = g_stopped_thread.load();
    if (first && (thread->ThreadId.load() != 0 || g_stoppable_work.load())) {
        thread->RequestEnd(OutcomeCode::Aborted);  // as Stop in the window
        return;
    }
    if (g_restore_terminal.load()) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal);
    // The default action ends the process once the handler returns and the signal is unblocked.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(sig, &plain, nullptr);
    ::raise(sig);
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
    ::sigaction(SIGINT, &stop, nullptr);
    ::sigaction(SIGTERM, &stop, nullptr);
}

void RestoreTerminalOnSignal(const termios& settings) {
    g_restore_terminal.store(false);
    g_terminal = settings;
    g_restore_terminal.store(true);
}

void SetStoppableWork(bool running) { g_stoppable_work.store(running); }

void ForgetTerminalSettings() { g_restore_terminal.store(false); }

}  // namespace skiffrail
