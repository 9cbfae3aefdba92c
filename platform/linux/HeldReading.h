#pragma once
// A reading that several areas of one engine refresh ask for (the device
// list, the display adapters, the block devices): between hold(true) and the
// matching hold(false) it is read once and then answered again. Holds nest.
// The owner's lock guards it, so that a second asker waits for the first
// one's reading.

#include <optional>
#include <utility>

namespace platform::linuxhost {

template <typename T>
class HeldReading {
public:
    void hold(bool on)
    {
        if (on)
            ++holds_;
        else if (holds_ > 0 && --holds_ == 0)
            held_.reset();
    }
    bool holding() const { return holds_ > 0; }
    // The value kept by this hold, if it was read already.
    const std::optional<T>& peek() const { return held_; }
    // The held value, else what `read` gives (kept while a hold lasts).
    template <typename Read>
    T get(Read&& read)
    {
        if (holds_ > 0 && held_)
            return *held_;
        T result = std::forward<Read>(read)();
        if (holds_ > 0)
            held_ = result;
        return result;
    }

private:
    int holds_ = 0;
    std::optional<T> held_;
};

}  // namespace platform::linuxhost
