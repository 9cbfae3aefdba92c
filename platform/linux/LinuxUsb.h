#pragma once
#include "platform/UsbSource.h"
#include "platform/linux/LinuxContext.h"
#include "platform/linux/PciIds.h"
#include "platform/linux/Prefetched.h"

#include <mutex>

namespace platform::linuxhost {

class LinuxUsb final : public UsbSource {
public:
    explicit LinuxUsb(Context ctx) : ctx_(ctx) {}
    std::vector<UsbDeviceInfo> usbDevices() override;
    std::vector<UsbControllerInfo> usbControllers() override;
    void prefetch() override;

private:
    std::vector<UsbDeviceInfo> readDevices();

    Context ctx_;
    PciIds pciIds_ {ctx_};
    // Last, so that a reading under way ends before what it reads goes.
    std::mutex mutex_;
    Prefetched<std::vector<UsbDeviceInfo>> devices_;
};

// The mount points of a disk and its partitions in a mountinfo text;
// "\040" escapes decoded.
std::vector<std::string> mountPointsOfDisk(const std::string& mountinfo, const std::string& disk);

}  // namespace platform::linuxhost
