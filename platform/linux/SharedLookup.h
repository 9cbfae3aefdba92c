#pragma once
// A question to the resolver about this host (its own name's addresses, its
// canonical name), with a deadline, answered once for the askers of one
// moment.
//
// The resolver may wait for a name server that never answers (a dropped
// query waits 5 s, twice, per the C library's defaults), and every area and
// page asked again: a report on a machine whose name is only in a silent
// DNS waited for each of its eight askers in turn. A question now runs on a
// kept thread, at once; an asker waits for it until its deadline and then
// takes the empty answer, and the question finishes alone. Askers while it
// runs, and within `fresh` after it ended, take the same question's answer.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

#include "platform/KeptThreads.h"

namespace platform::linuxhost {

// As long as any question to a network service may take; a report is over
// well within `fresh`.
inline constexpr std::chrono::milliseconds kResolverDeadline {500};
inline constexpr std::chrono::milliseconds kResolverFresh {1000};

template <typename T>
class SharedLookup {
public:
    explicit SharedLookup(std::chrono::milliseconds deadline = kResolverDeadline,
                          std::chrono::milliseconds fresh = kResolverFresh)
        : deadline_(deadline), fresh_(fresh)
    {
    }

    // ask(key)'s answer; T() when it has not come `deadline` after the
    // question began. `ask` runs on a thread that may outlive the asker and
    // this object: it uses its key and nothing of theirs.
    T get(const std::string& key, const std::function<T(const std::string&)>& ask)
    {
        std::shared_ptr<Question> q;
        {
            std::lock_guard lock(mutex_);
            const auto now = std::chrono::steady_clock::now();
            if (last_ && last_->key == key) {
                std::lock_guard answered(last_->mutex);
                if (!last_->done || now - last_->ended < fresh_)
                    q = last_;
            }
            if (!q) {
                q = std::make_shared<Question>();
                q->key = key;
                q->began = now;
                try {
                    runOnKeptThread([q, ask] {
                        T value = ask(q->key);
                        std::lock_guard answered(q->mutex);
                        q->value = std::move(value);
                        q->done = true;
                        q->ended = std::chrono::steady_clock::now();
                        q->cv.notify_all();
                    });
                } catch (const std::system_error&) {
                    // No thread to be had: asked here, without the deadline.
                    q->value = ask(key);
                    q->done = true;
                    q->ended = std::chrono::steady_clock::now();
                }
                last_ = q;
            }
        }
        std::unique_lock answered(q->mutex);
        q->cv.wait_until(answered, q->began + deadline_, [&] { return q->done; });
        return q->done ? q->value : T();
    }

private:
    struct Question {
        std::mutex mutex;
        std::condition_variable cv;
        std::string key;
        std::chrono::steady_clock::time_point began, ended;
        bool done = false;
        T value {};
    };
    const std::chrono::milliseconds deadline_, fresh_;
    std::mutex mutex_;
    std::shared_ptr<Question> last_;
};

}  // namespace platform::linuxhost
