#pragma once
#include <string>
#include <vector>

namespace platform {

class StorageSource {
public:
    virtual ~StorageSource() = default;
    // Vendor and model text of every disk and optical drive, one entry each.
    virtual std::vector<std::string> driveIdentities() = 0;
};

}  // namespace platform
