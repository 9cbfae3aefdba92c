#pragma once

namespace platform {

// Raw values of the USB tree.
class UsbSource {
public:
    virtual ~UsbSource() = default;
};

}  // namespace platform
