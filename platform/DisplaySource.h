#pragma once

namespace platform {

// Raw values of the display adapters and monitors.
class DisplaySource {
public:
    virtual ~DisplaySource() = default;
};

}  // namespace platform
