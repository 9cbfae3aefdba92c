#pragma once

namespace platform {

// Raw values of the system services.
class ServicesSource {
public:
    virtual ~ServicesSource() = default;
};

}  // namespace platform
