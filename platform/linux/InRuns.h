#pragma once
// Work over a long list of independent small reads (devices of a large
// machine or recording), shared out among a few threads.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "platform/KeptThreads.h"

namespace platform::linuxhost {

// Calls fn(i) for every i below count. A list longer than one run is split
// into contiguous runs, one thread each (at most four, the caller's among
// them; the others are kept between calls), so fn writes to its own index
// only. The first exception is thrown on the caller's thread once every run
// has ended.
template <typename Fn>
void forEachInRuns(std::size_t count, Fn&& fn, std::size_t run = 128)
{
    run = std::max<std::size_t>(run, 1);
    // The number of processors is read from /sys each time it is asked, and
    // a short list (most folders of a recording) never needs it.
    static const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = count <= run ? 1 : std::min<std::size_t>({4, cores, (count + run - 1) / run});
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            fn(i);
        return;
    }
    const std::size_t share = (count + threads - 1) / threads;
    const auto range = [&fn](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            fn(i);
    };
    std::vector<std::future<void>> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.push_back(keptAsync([&range, from = std::min(count, t * share), to = std::min(count, (t + 1) * share)] {
            range(from, to);
        }));
    std::exception_ptr failure;
    try {
        range(0, std::min(count, share));
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& h : helpers) {
        try {
            h.get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// The values fn(i) gives (a std::optional<T>) for every i below count, read
// in runs as above, in index order; the indexes it gives nothing for are
// left out.
template <typename T, typename Fn>
std::vector<T> collectInRuns(std::size_t count, Fn&& fn)
{
    std::vector<std::optional<T>> found(count);
    forEachInRuns(count, [&](std::size_t i) { found[i] = fn(i); });
    std::vector<T> out;
    out.reserve(count);
    for (auto& f : found)
        if (f)
            out.push_back(std::move(*f));
    return out;
}

}  // namespace platform::linuxhost
