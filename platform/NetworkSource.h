#pragma once

namespace platform {

// Raw values of the network adapters.
class NetworkSource {
public:
    virtual ~NetworkSource() = default;
};

}  // namespace platform
