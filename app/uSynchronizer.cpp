#include "app/uSynchronizer.h"

#include <QMetaObject>
#include <QThread>

struct TUiSynchronizer::TState {
    struct TPending {
        TCall call;
        bool done = false;
    };
    std::mutex lock;
    std::condition_variable done;
    std::deque<std::shared_ptr<TPending>> queue;
    TUiSynchronizer* receiver = nullptr;  // null once closed
    QThread* uiThread = nullptr;

    // Queues `call`; false when closed. Posting under the lock keeps the
    // receiver alive until the event is in the UI thread's queue.
    std::shared_ptr<TPending> Post(TCall call)
    {
        std::lock_guard guard(lock);
        if (!receiver)
            return nullptr;
        auto p = std::make_shared<TPending>();
        p->call = std::move(call);
        queue.push_back(p);
        // By name, so that the queued event is made inside Qt: the hand-over of
        // the call itself goes through `queue` under our lock.
        QMetaObject::invokeMethod(receiver, "RunPending", Qt::QueuedConnection);
        return p;
    }
};

TUiSynchronizer::TUiSynchronizer(QObject* parent) : QObject(parent), FState(std::make_shared<TState>())
{
    FState->receiver = this;
    FState->uiThread = thread();
}

TUiSynchronizer::~TUiSynchronizer()
{
    std::lock_guard guard(FState->lock);
    FState->receiver = nullptr;
    // Waiting workers are let go; their calls never run.
    for (auto& p : FState->queue)
        p->done = true;
    FState->queue.clear();
    FState->done.notify_all();
}

std::function<void(const TUiSynchronizer::TCall&)> TUiSynchronizer::SynchronizeFunction() const
{
    std::shared_ptr<TState> state = FState;
    return [state](const TCall& call) {
        if (QThread::currentThread() == state->uiThread) {
            call();
            return;
        }
        const auto pending = state->Post(call);
        if (!pending)
            return;
        std::unique_lock guard(state->lock);
        state->done.wait(guard, [&] { return pending->done; });
    };
}

std::function<void(TUiSynchronizer::TCall)> TUiSynchronizer::QueueFunction() const
{
    std::shared_ptr<TState> state = FState;
    return [state](TCall call) { state->Post(std::move(call)); };
}

void TUiSynchronizer::RunPending()
{
    for (;;) {
        std::shared_ptr<TState::TPending> next;
        {
            std::lock_guard guard(FState->lock);
            if (FState->queue.empty())
                return;
            next = FState->queue.front();
            FState->queue.pop_front();
        }
        try {
            next->call();
        } catch (...) {
            // A worker's callback has nobody to report to; it must not stop
            // the calls behind it.
        }
        std::lock_guard guard(FState->lock);
        next->done = true;
        FState->done.notify_all();
    }
}
