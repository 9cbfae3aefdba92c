/*
 * Answers questions about units and timers from the service manager or from a recording, for which
 * the two free functions turn a timer list into text and back.
 */
#pragma once
#include "platform/ServicesSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxServices final : public ServicesSource {
public:
    explicit LinuxServices(Context ctx) : ctx_(ctx), units_(ctx, "units.txt") {}
    std::optional<std::vector<UnitState>> unitStates(const std::vector<std::string>& names) override;
    TimerList timers() override;

private:
    Context ctx_;
    RawValues units_;
};

// "raw/timers.txt" and "raw/units.txt" of a recording.
std::string formatTimerList(const TimerList& list);
TimerList parseTimerList(const std::string& text);

}  // namespace platform::linuxhost
