// SPDX-License-Identifier: GPL-3.0-or-later
// Ctrl+C and SIGTERM end skiffrail-list and skiffrail-get by that signal, as shells expect: at
// once while they wait outside a directory reader (the terminal keeps its echo), after a clean
// stop while they list or take a member out. A signal ignored at start stays ignored.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "support/scripted_server.h"
#include "support/temp_dir.h"

extern char** environ;

namespace skiffrail {
namespace {

using test::HttpAnswer;
using test::ScriptedServer;
using namespace std::chrono_literals;

// Bounds every wait so that a lister that ignores a signal fails the test instead of hanging it.
constexpr auto kHangGuard = 20s;

// skiffrail-list (or another program) on a terminal of its own (a pseudo-terminal), as a user
// runs it.
class TerminalLister {
public:
    explicit TerminalLister(const std::string& address, int ignored = 0)
        : TerminalLister(SKIFFRAIL_LIST_PATH, {address}, ignored) {}
    // ignored: a signal ignored when the program starts (as a shell starts a background job), 0 for none.
    TerminalLister(const char* path, std::vector<std::string> args, int ignored = 0) {
        // Everything the child needs is made before fork.
        std::vector<std::string> env_text;
        for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
        env_text.emplace_back("SKIFFRAIL_HTTP_IDLE_TIMEOUT=600");  // a stalled request stays stalled
        std::vector<char*> env;
        for (auto& e : env_text) env.push_back(e.data());
        env.push_back(nullptr);
        std::vector<char*> argv{const_cast<char*>(path)};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            if (ignored != 0) ::signal(ignored, SIG_IGN);
            ::execve(path, argv.data(), env.data());
            ::_exit(127);
        }
    }
    ~TerminalLister() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Reads the terminal until text has appeared; false when it does not.
    bool ReadUntil(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + kHangGuard;
        while (output_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= end) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) return false;
            output_.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    void Type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }

    // The wait status once the process has ended; -1 when it is still running at the guard.
    int WaitForExit() {
        const auto end = std::chrono::steady_clock::now() + kHangGuard;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return status;
            }
            // Keep the terminal drained so that the lister never blocks on its output.
            pollfd p{master_, POLLIN, 0};
            char buf[512];
            if (::poll(&p, 1, 10) > 0 && ::read(master_, buf, sizeof buf) > 0) continue;
        }
        return -1;
    }
    bool EchoOn() const {
        termios t{};
        return ::tcgetattr(master_, &t) == 0 && (t.c_lflag & ECHO) != 0;
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool exited_ = false;
    std::string output_;
};

void ExpectEndedBy(int status, int sig) {
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
}

TEST(StopSignals, EndTheListerDuringAStalledProbe) {
    const std::pair<int, int> cases[] = {{SIGINT, 2}, {SIGINT, 1}, {SIGTERM, 1}};  // signal, how often
    for (const auto& [sig, times] : cases) {
        SCOPED_TRACE(strsignal(sig) + std::string(" x") + std::to_string(times));
        ScriptedServer server([](const std::string&) { return ScriptedServer::Answer{"", true}; });
        TerminalLister lister(server.Url("/a.zip"));
        ASSERT_TRUE(lister.Started());
        const auto end = std::chrono::steady_clock::now() + kHangGuard;
        while (server.Requests().empty() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
        ASSERT_FALSE(server.Requests().empty()) << "the probe never arrived";
        for (int i = 0; i < times; ++i) ::kill(lister.Pid(), sig);
        ExpectEndedBy(lister.WaitForExit(), sig);
    }
}

// A TAR of 40 members on a server that answers one request per header and holds the sixth
// until released: the lister is then in its directory reader, with rows found.
class HeldTarServer {
public:
    HeldTarServer()
        : server_([this](const std::string& head) {
              if (++requests_ == kHeldRequest) {
                  held_ = true;
                  const auto end = std::chrono::steady_clock::now() + kHangGuard;
                  while (!released_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
              }
              return test::RangeAnswer(tar_, head);
          }) {
        test::RunCommand("cd " + test::ShellQuote(dir_.Path()) +
                             " && mkdir m && for i in $(seq 1 40); do echo $i > m/member-$i.txt; done"
                             " && tar -cf a.tar m && cat a.tar",
                         &tar_);
    }
    ~HeldTarServer() { released_ = true; }

    std::string Url() const { return server_.Url("/a.tar"); }
    bool WaitUntilHeld() {
        const auto end = std::chrono::steady_clock::now() + kHangGuard;
        while (!held_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
        return held_;
    }
    void Release() { released_ = true; }

private:
    static constexpr int kHeldRequest = 6;
    test::TempDir dir_;
    std::string tar_;
    std::atomic<int> requests_{0};
    std::atomic<bool> held_{false}, released_{false};
    ScriptedServer server_;  // last: its thread ends before what its handler uses goes
};

TEST(StopSignals, StopAListingWritingItsRowsAndEndTheListerBySignal) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        HeldTarServer server;
        TerminalLister lister(server.Url());
        ASSERT_TRUE(lister.Started());
        ASSERT_TRUE(server.WaitUntilHeld());
        ::kill(lister.Pid(), sig);
        EXPECT_TRUE(lister.ReadUntil("m/member-1.txt\t"));  // the rows found before the stop
        ExpectEndedBy(lister.WaitForExit(), sig);
    }
}

// A lister started with SIGINT or SIGTERM ignored, as a shell starts a job in the background, lists on
// through that signal.
TEST(StopSignals, ASignalIgnoredAtStartStaysIgnored) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        HeldTarServer server;
        TerminalLister lister(server.Url(), sig);
        ASSERT_TRUE(lister.Started());
        ASSERT_TRUE(server.WaitUntilHeld());
        ::kill(lister.Pid(), sig);
        server.Release();
        EXPECT_TRUE(lister.ReadUntil("m/member-40.txt\t"));
        const int status = lister.WaitForExit();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// Ctrl+C on a terminal goes to the whole foreground process group: the shell running a loop over
// the lister, and the lister. The shell goes on when the lister merely exits, and ends the loop
// when the lister dies by the signal.
TEST(StopSignals, CtrlCEndsAShellLoopOverTheLister) {
    test::TempDir dir;
    HeldTarServer server;
    const std::string marks = dir.Path() + "/marks";
    const std::string loop = "for i in 1 2 3; do echo $i >> " + test::ShellQuote(marks) + "; " +
                             test::ShellQuote(SKIFFRAIL_LIST_PATH) + " " + test::ShellQuote(server.Url()) +
                             " </dev/null >/dev/null 2>&1; done";
    const pid_t shell = ::fork();
    ASSERT_GE(shell, 0);
    if (shell == 0) {
        ::setsid();  // a process group of its own, as a terminal's foreground job
        ::execl("/bin/bash", "bash", "-c", loop.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_TRUE(server.WaitUntilHeld());
    ::kill(-shell, SIGINT);
    server.Release();  // a loop that went on would list to its end
    int status = -1;
    const auto end = std::chrono::steady_clock::now() + kHangGuard;
    while (::waitpid(shell, &status, WNOHANG) != shell) {
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(-shell, SIGKILL);
            ::waitpid(shell, &status, 0);
            FAIL() << "the loop still runs";
        }
        std::this_thread::sleep_for(10ms);
    }
    ExpectEndedBy(status, SIGINT);
    std::string ran;
    test::RunCommand("cat " + test::ShellQuote(marks), &ran);
    EXPECT_EQ(ran, "1\n");
}

ScriptedServer::Answer AlwaysUnauthorized(const std::string&) { return {HttpAnswer("401 Unauthorized", "")}; }

TEST(StopSignals, CtrlCAtTheLoginQuestionEndsTheLister) {
    ScriptedServer server(AlwaysUnauthorized);
    TerminalLister lister(server.Url("/a.zip"));
    ASSERT_TRUE(lister.Started());
    ASSERT_TRUE(lister.ReadUntil("Login: "));
    lister.Type("\x03\x03");
    ExpectEndedBy(lister.WaitForExit(), SIGINT);
}

TEST(StopSignals, CtrlCAtThePasswordGivesTheEchoBack) {
    ScriptedServer server(AlwaysUnauthorized);
    TerminalLister lister(server.Url("/a.zip"));
    ASSERT_TRUE(lister.Started());
    ASSERT_TRUE(lister.ReadUntil("Login: "));
    lister.Type("ann\n");
    ASSERT_TRUE(lister.ReadUntil("Password: "));
    // The prompt is written before the echo goes off; wait until it has.
    const auto end = std::chrono::steady_clock::now() + kHangGuard;
    while (lister.EchoOn() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(lister.EchoOn());
    lister.Type("\x03");
    ExpectEndedBy(lister.WaitForExit(), SIGINT);
    EXPECT_TRUE(lister.EchoOn());
}

// skiffrail-get takes a member whose bytes come one per millisecond out of a web archive, and sig
// comes while it writes.
void StopAnExtraction(int sig) {
    test::TempDir dir;
    std::string zip;
    ASSERT_EQ(test::RunCommand(
                  "cd " + test::ShellQuote(dir.Path()) +
                      " && head -c 200000 /dev/urandom > big.bin && zip -q -0 a.zip big.bin && rm big.bin && cat a.zip",
                  &zip),
              0);
    std::atomic<bool> memberAsked{false};
    ScriptedServer server([&](const std::string& head) {
        ScriptedServer::Answer answer = test::RangeAnswer(zip, head);
        if (answer.bytes.size() > 100000) {
            answer.pause = 1ms;
            memberAsked = true;
        }
        return answer;
    });
    const std::string out = dir.Path() + "/out";
    TerminalLister getter(SKIFFRAIL_GET_PATH, {"-d", out, server.Url("/a.zip")});
    ASSERT_TRUE(getter.Started());
    const auto end = std::chrono::steady_clock::now() + kHangGuard;
    while (!memberAsked && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(memberAsked);
    std::this_thread::sleep_for(200ms);  // a part of the member is written
    ::kill(getter.Pid(), sig);
    EXPECT_TRUE(getter.ReadUntil("Stopped at big.bin"));
    ExpectEndedBy(getter.WaitForExit(), sig);
    std::string left;
    test::RunCommand("ls -A " + test::ShellQuote(out) + " 2>/dev/null", &left);
    EXPECT_EQ(left, "");
}

// The member's bytes come one per millisecond; Ctrl+C or SIGTERM stops skiffrail-get, the member
// named and no part of it left in the folder, and then the signal ends it.
TEST(StopSignals, CtrlCStopsAnExtractionAndLeavesNoPartOfTheMember) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        StopAnExtraction(sig);
    }
}

}  // namespace
}  // namespace skiffrail
