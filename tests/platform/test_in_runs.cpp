// Work shared out in runs: every index once, whatever the list's length,
// and a failure on any thread reaches the caller after all runs ended.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/linux/InRuns.h"

using platform::linuxhost::collectInRuns;
using platform::linuxhost::forEachInRuns;

TEST(InRuns, EveryIndexOnceInAnyLength)
{
    for (const std::size_t count : {0u, 1u, 127u, 128u, 129u, 1000u, 4099u}) {
        std::vector<std::atomic<int>> calls(count);
        std::mutex m;
        std::set<std::thread::id> threads;
        forEachInRuns(count, [&](std::size_t i) {
            ++calls[i];
            std::lock_guard lock(m);
            threads.insert(std::this_thread::get_id());
        });
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(calls[i].load(), 1) << count << " " << i;
        // A list of one run stays on the caller's thread.
        if (count <= 128) {
            EXPECT_LE(threads.size(), 1u) << count;
        } else if (std::thread::hardware_concurrency() > 1) {
            EXPECT_GT(threads.size(), 1u) << count;
        }
    }
}

TEST(InRuns, AFailureIsThrownAfterEveryRunEnded)
{
    std::atomic<int> done {0};
    EXPECT_THROW(forEachInRuns(1000,
                               [&](std::size_t i) {
                                   if (i == 900)
                                       throw std::runtime_error("bad record");
                                   ++done;
                               }),
                 std::runtime_error);
    // The other runs went to their ends; the failing one, the last, stopped
    // at 900.
    EXPECT_EQ(done.load(), 900);
}

// What each index gave, in index order, without the ones that gave nothing,
// from one run and from several.
TEST(InRuns, CollectedValuesKeepTheirOrder)
{
    for (const std::size_t count : {0u, 100u, 1000u}) {
        const auto odd = collectInRuns<std::size_t>(count, [](std::size_t i) -> std::optional<std::size_t> {
            if (i % 2 == 0)
                return std::nullopt;
            return i;
        });
        ASSERT_EQ(odd.size(), count / 2) << count;
        for (std::size_t k = 0; k < odd.size(); ++k)
            ASSERT_EQ(odd[k], 2 * k + 1) << count;
    }
}
