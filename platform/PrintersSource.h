#pragma once

namespace platform {

// Raw values of the printers.
class PrintersSource {
public:
    virtual ~PrintersSource() = default;
};

}  // namespace platform
