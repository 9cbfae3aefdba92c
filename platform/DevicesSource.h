#pragma once

namespace platform {

// Raw values of the device list.
class DevicesSource {
public:
    virtual ~DevicesSource() = default;
};

}  // namespace platform
