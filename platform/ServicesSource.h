#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct UnitState {
    std::string name;
    std::string loadState;    // "loaded", "not-found", ...
    std::string activeState;  // "active", "inactive", "failed", ...
    std::string subState;
};

// One timer of the service manager, with the clocks at the moment of asking,
// so that its monotonic elapse time can be placed on the calendar.
struct TimerFacts {
    std::string name;         // "apt-daily.timer"
    std::string description;
    std::string activeState;  // "active" while armed
    std::string unitFileState;
    std::string unit;         // the unit it starts
    uint64_t nextElapseRealtimeUs = 0;   // µs since 1970, 0 = none
    uint64_t nextElapseMonotonicUs = 0;  // CLOCK_MONOTONIC µs, 0 = none
    uint64_t lastTriggerUs = 0;
};

struct TimerList {
    bool ok = false;
    std::string error;
    uint64_t nowRealtimeUs = 0;
    uint64_t nowMonotonicUs = 0;
    std::vector<TimerFacts> timers;
};

// Raw values of the system services.
class ServicesSource {
public:
    virtual ~ServicesSource() = default;
    // States of the named units; nothing when the service manager cannot be asked.
    virtual std::optional<std::vector<UnitState>> unitStates(const std::vector<std::string>& names) = 0;
    virtual TimerList timers() = 0;
};

}  // namespace platform
