#pragma once
// Runs calls of worker threads on the user-interface thread. A synchronised
// call waits until the UI thread has run it; a queued one does not. The
// hand-over goes through this object's own lock, so that what the worker
// wrote is visibly published to the UI thread (thread checkers see it too).
// The state the workers use outlives this object: a worker that is still
// running when the window goes (one abandoned after its stop time-out) finds
// its calls refused instead of a freed object.

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class TUiSynchronizer final : public QObject {
    Q_OBJECT
public:
    using TCall = std::function<void()>;

    // Lives on (and must be created in) the user-interface thread.
    explicit TUiSynchronizer(QObject* parent = nullptr);
    ~TUiSynchronizer() override;

    // For the workers: run on the UI thread and wait (false once closed).
    std::function<void(const TCall&)> SynchronizeFunction() const;
    // For the workers: run on the UI thread later.
    std::function<void(TCall)> QueueFunction() const;
    // Runs what is pending; the event loop calls it, and so may a UI-thread
    // wait loop that must keep workers moving.
    Q_INVOKABLE void RunPending();

private:
    struct TState;
    std::shared_ptr<TState> FState;
};
