// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/task_loop.h"

#include <algorithm>
#include <utility>

namespace skiffrail {

// Hands steps queued by any thread to the one thread inside RunUntil, which takes them oldest
// first. The mutex guards only the queue: neither a step nor done() runs while it is held, so both
// may call Post.
void TaskLoop::Post(std::function<void()> step) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        steps_.push_back(std::move(step));
    }
    wake_.notify_one();
}

bool TaskLoop::RunOne(std::unique_lock<std::mutex>& lock) {
    if (steps_.empty()) return false;
    auto step = std::move(steps_.front());
    steps_.pop_front();
    lock.unlock();
    step();
    lock.lock();
    return true;
}

bool TaskLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        lock.unlock();
        const bool finished = done();
        lock.lock();
        if (finished) return true;
        if (!RunOne(lock)) {
            // done() may watch state that no step changes, so look again every few ms.
            const auto now = std::chrono::steady_clock::now();
            // Looked at only once the queue is empty, so steps already waiting still run with a
            // timeout of 0, even past the deadline.
            if (now >= deadline) {
                lock.unlock();
                return done();
            }
            wake_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(5)),
                             [this] { return !steps_.empty(); });
        }
    }
}

}  // namespace skiffrail
