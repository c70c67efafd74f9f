// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace skiffrail {

// A window-thread loop without a display: steps posted from any thread run, in order, on the
// thread that calls Run. Serves the headless lister and the tests.
class TaskLoop {
public:
    void Post(std::function<void()> step);

    // Runs posted steps until done() holds (checked after every step and every few ms while
    // idle) or the timeout passes. Returns done().
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

private:
    bool RunOne(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> steps_;
};

}  // namespace skiffrail
