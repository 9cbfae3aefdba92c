/*
 * Runs a derived class's Execute on its own thread and lets other threads pause, wake, end, await
 * or free it. The state flags and handlers sit behind one mutex, and a flag change that should
 * wake the worker also notifies the condition variable its waits use. Resume launches Run, which
 * passes a pause point, calls Execute and Ended, and then marks the thread finished. Synchroniser
 * and event calls are made on copies, with the mutex released.
 */
#include "engine/monitor/Zel_Thread.h"

#include <chrono>

namespace {

std::mutex& StartHookLock()
{
    static std::mutex m;
    return m;
}

std::function<void()>& StartHook()
{
    static std::function<void()> hook;
    return hook;
}

}  // namespace

TWorkerThread::TWorkerThread() = default;

void TWorkerThread::SetStartHook(std::function<void()> hook)
{
    std::lock_guard lock(StartHookLock());
    StartHook() = std::move(hook);
}

TWorkerThread::~TWorkerThread() { Stop(); }

void TWorkerThread::Stop()
{
    std::unique_lock lock(FStateLock);
    FTerminated = true;
    FSuspended = false;
    FWake.notify_all();
    lock.unlock();
    // The lock must be released by now, because Run takes it again before it can return and a join
    // under it would never end. A thread cannot join itself, so a call from the worker detaches
    // instead.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
    else if (FThread.joinable())
        FThread.detach();
}

void TWorkerThread::Suspend()
{
    std::lock_guard lock(FStateLock);
    FSuspended = true;
}

void TWorkerThread::Resume()
{
    std::lock_guard lock(FStateLock);
    FSuspended = false;
    if (!FStarted) {
        FStarted = true;
        // The new thread blocks at its first pause point until this lock is released, so FThread
        // is assigned before Run can detach it.
        FThread = std::thread([this] { Run(); });
    }
    FWake.notify_all();
}

bool TWorkerThread::Suspended() const
{
    std::lock_guard lock(FStateLock);
    return FSuspended;
}

void TWorkerThread::Terminate()
{
    std::lock_guard lock(FStateLock);
    FTerminated = true;
    FWake.notify_all();
}

bool TWorkerThread::Terminated() const
{
    std::lock_guard lock(FStateLock);
    return FTerminated;
}

bool TWorkerThread::Finished() const
{
    std::lock_guard lock(FStateLock);
    return FFinished;
}

bool TWorkerThread::WaitFor(unsigned timeoutMs)
{
    std::unique_lock lock(FStateLock);
    // FFinished is set only by Run, so waiting on an unstarted thread would just use up the
    // time-out.
    if (!FStarted)
        return true;
    return FEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FFinished; });
}

void TWorkerThread::Release(TWorkerThread* thread)
{
    if (!thread)
        return;
    std::unique_lock lock(thread->FStateLock);
    if (thread->FFinished || !thread->FStarted) {
        lock.unlock();
        delete thread;
        return;
    }
    thread->FFreeOnTerminate = true;
}

void TWorkerThread::SetSynchronizer(TSynchronizer synchronizer)
{
    std::lock_guard lock(FStateLock);
    FSynchronizer = std::move(synchronizer);
}

void TWorkerThread::SetOnInterval(std::function<void()> handler)
{
    std::lock_guard lock(FStateLock);
    FOnInterval = std::move(handler);
}

std::function<void()> TWorkerThread::IntervalHandler() const
{
    std::lock_guard lock(FStateLock);
    return FOnInterval;
}

void TWorkerThread::RaiseInterval()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(FStateLock);
        // Copied so that the handler runs unlocked: it may call Suspend or SetOnInterval, which
        // take this non-recursive mutex.
        handler = FOnInterval;
    }
    if (handler)
        Synchronize(handler);
}

void TWorkerThread::Synchronize(const std::function<void()>& call)
{
    TSynchronizer sync;
    {
        std::lock_guard lock(FStateLock);
        sync = FSynchronizer;
    }
    if (sync)
        sync(call);
    else
        call();
}

bool TWorkerThread::PausePoint()
{
    std::unique_lock lock(FStateLock);
    FWake.wait(lock, [this] { return !FSuspended || FTerminated; });
    return !FTerminated;
}

bool TWorkerThread::SleepFor(unsigned ms)
{
    std::unique_lock lock(FStateLock);
    // Only termination ends the nap early; a Resume notifies too, but the predicate sends the wait
    // back to sleep for the remaining time.
    FWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return FTerminated; });
    return !FTerminated;
}

void TWorkerThread::Run()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(StartHookLock());
        hook = StartHook();
    }
    if (hook)
        hook();
    // A worker's own failures are reported by the worker; nothing may escape
    // the thread.
    if (PausePoint()) {
        try {
            Execute();
        } catch (...) {
        }
    }
    try {
        Ended();
    } catch (...) {
    }
    std::unique_lock lock(FStateLock);
    FFinished = true;
    // Read under the same lock that sets FFinished, so either Release sees a finished thread and
    // deletes it, or this thread sees the request and does so, never both.
    const bool freeSelf = FFreeOnTerminate;
    FEnded.notify_all();
    lock.unlock();
    if (freeSelf) {
        FThread.detach();
        delete this;
    }
}
