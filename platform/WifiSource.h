#pragma once

namespace platform {

// Raw values of the Wi-Fi.
class WifiSource {
public:
    virtual ~WifiSource() = default;
};

}  // namespace platform
