#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <thread>

#include "app/uSynchronizer.h"

TEST(UiSynchronizer, RunsWorkerCallsOnTheUiThreadAndWaits)
{
    TUiSynchronizer sync;
    const auto run = sync.SynchronizeFunction();
    std::thread::id ranOn;
    int value = 0;
    std::atomic<bool> returned {false};
    std::thread worker([&] {
        run([&] {
            ranOn = std::this_thread::get_id();
            value = 42;
        });
        // The call has run by the time Synchronize returns.
        EXPECT_EQ(value, 42);
        returned = true;
    });
    while (!returned)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    // On the UI thread itself the call runs at once.
    run([&] { value = 7; });
    EXPECT_EQ(value, 7);

    int queued = 0;
    sync.QueueFunction()([&] { queued = 1; });
    EXPECT_EQ(queued, 0);
    sync.RunPending();
    EXPECT_EQ(queued, 1);
}

TEST(UiSynchronizer, GoingAwayReleasesWaitingWorkers)
{
    auto sync = std::make_unique<TUiSynchronizer>();
    const auto run = sync->SynchronizeFunction();
    std::atomic<bool> started {false}, ran {false};
    std::thread worker([&] {
        started = true;
        run([&] { ran = true; });
    });
    while (!started)
        std::this_thread::yield();
    sync.reset();  // whether the call was already posted or not, the worker returns
    worker.join();
    EXPECT_FALSE(ran);
    // A worker's calls after the end are refused without blocking.
    std::thread late([&] { run([&] { ran = true; }); });
    late.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}
