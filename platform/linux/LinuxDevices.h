#pragma once
#include "platform/DevicesSource.h"
#include "platform/linux/LinuxContext.h"
#include "platform/linux/PciIds.h"

namespace platform::linuxhost {

class LinuxDevices final : public DevicesSource {
public:
    explicit LinuxDevices(Context ctx) : ctx_(ctx) {}

    // ---- PCI listing
    std::vector<PciDeviceInfo> pciDevices() override;

private:
    [[maybe_unused]] Context ctx_;
    // ---- PCI listing
    PciIds pciIds_ {ctx_};
};

}  // namespace platform::linuxhost
