#pragma once
#include "platform/UsbSource.h"
#include "platform/linux/LinuxContext.h"
#include "platform/linux/PciIds.h"

namespace platform::linuxhost {

class LinuxUsb final : public UsbSource {
public:
    explicit LinuxUsb(Context ctx) : ctx_(ctx) {}
    std::vector<UsbDeviceInfo> usbDevices() override;
    std::vector<UsbControllerInfo> usbControllers() override;

private:
    Context ctx_;
    PciIds pciIds_ {ctx_};
};

// The mount points of a disk and its partitions in a mountinfo text;
// "\040" escapes decoded.
std::vector<std::string> mountPointsOfDisk(const std::string& mountinfo, const std::string& disk);

}  // namespace platform::linuxhost
