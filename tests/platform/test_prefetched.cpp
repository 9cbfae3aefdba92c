// A reading started ahead: taken once while fresh, read again after that,
// and its failure reaches the asker.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

#include "platform/linux/Prefetched.h"

using platform::linuxhost::Prefetched;

TEST(Prefetched, TakenOnceWhileFreshAndOnlyWhenUsable)
{
    std::atomic<int> reads {0};
    Prefetched<int> p;
    EXPECT_FALSE(p.take()) << "nothing started";
    p.start([&] { return ++reads; });
    p.start([&] { return ++reads + 100; });  // one under way: not started again
    EXPECT_EQ(p.take(), 1);
    EXPECT_FALSE(p.take()) << "taken once";
    p.start([&] { return ++reads; });
    EXPECT_FALSE(p.take(false)) << "an asker that may not use it throws it away";
    EXPECT_EQ(reads.load(), 2);

    Prefetched<int> stale(std::chrono::seconds(0));
    stale.start([] { return 7; });
    stale.wait();
    EXPECT_FALSE(stale.take()) << "a reading as old as its freshness is read again";
}

TEST(Prefetched, AFailedReadingFailsItsTaker)
{
    Prefetched<int> p;
    p.start([]() -> int { throw std::runtime_error("unreadable"); });
    EXPECT_THROW(p.take(), std::runtime_error);
    EXPECT_FALSE(p.take()) << "the failure is thrown once";
}
