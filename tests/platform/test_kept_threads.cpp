// Kept threads: a thread serves the next task once it is idle, every task
// still gets a thread at once (tasks may wait for each other), and a task's
// failure reaches its future without ending the thread.

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/KeptThreads.h"

using platform::keptAsync;

namespace {

// A number of each thread's own, given when the thread first asks: a new
// thread never has an earlier one's, even where it gets its stack.
std::atomic<int> lastSerial {0};
int threadSerial()
{
    thread_local const int serial = ++lastSerial;
    return serial;
}

// Whether a task started after `serial`'s thread went idle ran on it.
bool ranAgainOn(int serial)
{
    // The thread goes idle just after it hands over the value, so a later
    // task, not necessarily the next, lands on it.
    for (int i = 0; i < 200; ++i) {
        if (keptAsync(threadSerial).get() == serial)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

TEST(KeptThreads, AnIdleThreadTakesALaterTask)
{
    const int first = keptAsync(threadSerial).get();
    EXPECT_NE(first, threadSerial());
    EXPECT_TRUE(ranAgainOn(first));
}

TEST(KeptThreads, EveryTaskStartsAtOnceEvenWhenTheyWaitForEachOther)
{
    // More tasks than threads are kept, none ending before all have begun:
    // a fixed set of threads would leave the last ones queued for ever.
    constexpr int kTasks = 40;
    std::mutex m;
    std::condition_variable cv;
    int begun = 0;
    std::vector<std::future<bool>> tasks;
    for (int i = 0; i < kTasks; ++i)
        tasks.push_back(keptAsync([&] {
            std::unique_lock lock(m);
            ++begun;
            cv.notify_all();
            return cv.wait_for(lock, std::chrono::seconds(20), [&] { return begun == kTasks; });
        }));
    for (auto& t : tasks)
        EXPECT_TRUE(t.get());
}

TEST(KeptThreads, AFailureReachesItsFutureAndTheThreadWorksOn)
{
    std::atomic<int> serial {0};
    auto failing = keptAsync([&] {
        serial = threadSerial();
        throw std::runtime_error("unreadable");
    });
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_TRUE(ranAgainOn(serial));
}
