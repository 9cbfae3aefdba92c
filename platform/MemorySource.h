#pragma once

namespace platform {

// Raw values of the memory counters.
class MemorySource {
public:
    virtual ~MemorySource() = default;
};

}  // namespace platform
