#pragma once
// A reading started ahead on a kept thread (at program start, while Qt
// loads and the window is made), for the first asker to take while it is
// fresh. Its owner's lock guards it.

#include <chrono>
#include <future>
#include <optional>
#include <utility>

#include "platform/KeptThreads.h"

namespace platform::linuxhost {

template <typename T>
class Prefetched {
public:
    // A reading older than `fresh` may miss a device plugged since.
    explicit Prefetched(std::chrono::steady_clock::duration fresh = std::chrono::seconds(1)) : fresh_(fresh) {}
    Prefetched(const Prefetched&) = delete;
    Prefetched& operator=(const Prefetched&) = delete;
    // The reading uses its owner's members: the owner waits for it before
    // they go (declaring this after them does so).
    ~Prefetched() { wait(); }

    // Nothing when a reading is already under way or not yet taken; whether
    // it started one.
    template <typename Read>
    bool start(Read&& read)
    {
        if (pending_.valid())
            return false;
        since_ = std::chrono::steady_clock::now();
        pending_ = keptAsync(std::forward<Read>(read));
        return true;
    }
    // The reading, once: nothing when none was started, when it began
    // `fresh` or more ago or when `usable` is false. Its failure is thrown
    // here.
    std::optional<T> take(bool usable = true)
    {
        if (!pending_.valid())
            return std::nullopt;
        T value = pending_.get();
        if (!usable || std::chrono::steady_clock::now() - since_ >= fresh_)
            return std::nullopt;
        return value;
    }
    // Whether a reading was started and has ended (take() will not wait).
    bool ready() const
    {
        return pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    // Whether a reading was started less than `fresh` ago and not yet taken.
    bool fresh() const { return pending_.valid() && std::chrono::steady_clock::now() - since_ < fresh_; }
    void wait() const
    {
        if (pending_.valid())
            pending_.wait();
    }

private:
    std::chrono::steady_clock::duration fresh_;
    std::future<T> pending_;
    std::chrono::steady_clock::time_point since_;
};

}  // namespace platform::linuxhost
