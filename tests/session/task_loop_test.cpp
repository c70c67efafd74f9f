// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <thread>

#include "session/task_loop.h"

namespace skiffrail {
namespace {

// The steps change seen and all_here without a lock, which works only because RunUntil runs each
// of them on this thread.
TEST(TaskLoop, RunsStepsFromOtherThreadsInOrderOnTheCallingThread) {
    TaskLoop loop;
    std::vector<int> seen;
    const auto self = std::this_thread::get_id();
    bool all_here = true;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            loop.Post([&, i] {
                seen.push_back(i);
                all_here = all_here && std::this_thread::get_id() == self;
            });
    });
    EXPECT_TRUE(loop.RunUntil([&] { return seen.size() == 100; }, std::chrono::seconds(10)));
    poster.join();
    EXPECT_TRUE(all_here);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

// The condition never holds and nothing is posted, so only the limit of 20 milliseconds can end
// the wait.
TEST(TaskLoop, RunUntilGivesUpAfterItsTimeout) {
    TaskLoop loop;
    EXPECT_FALSE(loop.RunUntil([] { return false; }, std::chrono::milliseconds(20)));
}

}  // namespace
}  // namespace skiffrail
