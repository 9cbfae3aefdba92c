#pragma once
// Threads kept between the short pieces of work that the readers share out
// (runs of a long list, a folder walk's helpers, readings started ahead).
//
// A thread started for each piece costs a stack and a malloc arena that are
// mapped, protected and given back under the process's memory-map lock, the
// lock every other thread's page faults then wait behind. A replay of a
// recording of 500 devices started 27 threads this way (19 now) while the
// window's thread was loading Qt's libraries and mapping memory of its own.

#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

// Runs `task` on a kept thread that is idle, or on a new one when none is:
// every task gets a thread of its own at once, as with std::async, so a task
// may wait for others it started. A thread idle once the work is done waits
// for the next task (a few are kept; the rest end).
void runOnKeptThread(std::function<void()> task);

// `fn()` on a kept thread; its value or failure through the future. Unlike
// std::async's, the future does not wait for the task when it goes: its
// owner waits where the task uses what the owner holds.
template <typename Fn>
std::future<std::invoke_result_t<std::decay_t<Fn>>> keptAsync(Fn&& fn)
{
    using Result = std::invoke_result_t<std::decay_t<Fn>>;
    auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Fn>(fn));
    auto result = task->get_future();
    runOnKeptThread([task] { (*task)(); });
    return result;
}

}  // namespace platform
