#pragma once
#include "platform/StorageSource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxStorage final : public StorageSource {
public:
    explicit LinuxStorage(Context ctx) : ctx_(ctx) {}
    std::vector<std::string> driveIdentities() override;

private:
    Context ctx_;
};

}  // namespace platform::linuxhost
