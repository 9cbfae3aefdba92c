#pragma once
// A worker thread with the life cycle the monitor threads share: created
// paused, paused and resumed between passes, asked to terminate, waited for
// with a time-out, or released to free itself when it ends.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class TWorkerThread {
public:
    // Runs a call on the user-interface thread and waits for it to finish.
    using TSynchronizer = std::function<void(const std::function<void()>&)>;

    TWorkerThread();
    // Derived classes call Stop() in their own destructor, before their
    // members go, since the thread may still be running Execute().
    virtual ~TWorkerThread();
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    // The first resume starts the thread.
    void Suspend();
    void Resume();
    void SetSuspended(bool value) { value ? Suspend() : Resume(); }
    bool Suspended() const;
    void Terminate();
    bool Terminated() const;
    bool Finished() const;
    // True when the thread has ended within `timeoutMs` (or was never started).
    bool WaitFor(unsigned timeoutMs);
    // Terminates, resumes and joins; never call it from the thread itself.
    void Stop();
    // Frees `thread` now when it has ended, else lets it free itself at its end.
    static void Release(TWorkerThread* thread);

    // For tests: runs on every new thread before its first pause point, so
    // that a test can hold a thread's start back. None detaches it.
    static void SetStartHook(std::function<void()> hook);

    void SetSynchronizer(TSynchronizer synchronizer);
    // The periodic event; raised through the synchroniser. None detaches it.
    void SetOnInterval(std::function<void()> handler);

protected:
    virtual void Execute() = 0;
    // Runs on the thread once it ends, whether Execute ran or not (a
    // Terminate before the first pause point skips it), and before a
    // released thread frees itself: the place to tell others it is gone.
    virtual void Ended() {}
    // Runs `call` through the synchroniser (directly without one).
    void Synchronize(const std::function<void()>& call);
    // Raises the periodic event, when one is attached.
    void RaiseInterval();
    // The periodic event as attached now (empty when detached).
    std::function<void()> IntervalHandler() const;
    // Blocks while paused; false once terminated.
    bool PausePoint();
    // Sleeps up to `ms`, waking early on Terminate; false once terminated.
    bool SleepFor(unsigned ms);
    // Stops the thread's own loop at the next pause point, as Suspend does.
    void SuspendSelf() { Suspend(); }

private:
    void Run();

    mutable std::mutex FStateLock;
    std::condition_variable FWake;
    std::condition_variable FEnded;
    std::thread FThread;
    bool FStarted = false;
    bool FSuspended = true;
    bool FTerminated = false;
    bool FFinished = false;
    bool FFreeOnTerminate = false;
    TSynchronizer FSynchronizer;
    std::function<void()> FOnInterval;
};
