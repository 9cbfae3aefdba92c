// Resolver questions about this host: one question for the askers of a
// moment, and a question that does not answer costs its askers its deadline
// once, never a wait each.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/linux/SharedLookup.h"

using platform::linuxhost::SharedLookup;
using namespace std::chrono_literals;

TEST(SharedLookup, AskersOfOneMomentShareOneQuestionAndARenamedHostIsAskedAgain)
{
    SharedLookup<std::string> lookup(5s, 10s);
    std::atomic<int> asked {0};
    const auto ask = [&asked](const std::string& host) {
        ++asked;
        return host + ".example.org";
    };
    EXPECT_EQ(lookup.get("vm", ask), "vm.example.org");
    EXPECT_EQ(lookup.get("vm", ask), "vm.example.org");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(lookup.get("other", ask), "other.example.org");
    EXPECT_EQ(asked, 2);

    // Once the answer is older than `fresh`, it is asked again.
    SharedLookup<std::string> stale(5s, 0ms);
    std::atomic<int> staleAsked {0};
    const auto count = [&staleAsked](const std::string&) { return std::to_string(++staleAsked); };
    EXPECT_EQ(stale.get("vm", count), "1");
    EXPECT_EQ(stale.get("vm", count), "2");
}

TEST(SharedLookup, AQuestionThatDoesNotAnswerCostsItsDeadlineOnceAndItsLateAnswerIsTaken)
{
    SharedLookup<std::string> lookup(50ms, 10s);
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::atomic<int> asked {0};
    // The silent name server: the answer comes only when the test lets it.
    const auto ask = [released, &asked](const std::string&) {
        ++asked;
        released.wait();
        return std::string("vm.example.org");
    };
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(lookup.get("vm", ask), "");
    // Asked while the first question still waits: no second question, and
    // no second wait of the deadline (the test would take 30 s otherwise).
    for (int i = 0; i < 600; ++i)
        EXPECT_EQ(lookup.get("vm", ask), "");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 25s);
    EXPECT_EQ(asked, 1);

    release->set_value();
    std::string late;
    for (int i = 0; i < 500 && late.empty(); ++i) {
        late = lookup.get("vm", ask);
        if (late.empty())
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(late, "vm.example.org");
    EXPECT_EQ(asked, 1);
}
