#include "platform/KeptThreads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// More than a refresh has at once (its readers' runs, the walk's helpers and
// the areas beside the others: 10-15 on recordings of 500 and 1,000
// devices); a thread beyond them ends when its task does.
constexpr std::size_t kKeptIdle = 24;

struct Kept {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::size_t idle = 0;  // threads waiting for a task, less the tasks queued for them

    void work(std::function<void()> task)
    {
        for (;;) {
            // A packaged task keeps its failure for its future; anything
            // else thrown ends the process, as on a thread of its own.
            task();
            task = nullptr;
            std::unique_lock lock(mutex);
            if (idle >= kKeptIdle)
                return;
            ++idle;
            wake.wait(lock, [&] { return !queue.empty(); });
            task = std::move(queue.front());
            queue.pop_front();
        }
    }
};

// Never destroyed: idle threads wait on it until the process ends.
Kept& kept()
{
    static Kept* const k = new Kept;
    return *k;
}

}  // namespace

void runOnKeptThread(std::function<void()> task)
{
    Kept& k = kept();
    {
        std::lock_guard lock(k.mutex);
        if (k.idle > 0) {
            --k.idle;
            k.queue.push_back(std::move(task));
            k.wake.notify_one();
            return;
        }
    }
    std::thread([&k, t = std::move(task)]() mutable { k.work(std::move(t)); }).detach();
}

}  // namespace platform
