#pragma once
#include <functional>
#include <future>
#include <map>
#include <mutex>

#include "platform/DevicesSource.h"
#include "platform/linux/HeldReading.h"
#include "platform/linux/LinuxContext.h"
#include "platform/linux/PciIds.h"
#include "platform/linux/Prefetched.h"

namespace platform::linuxhost {

class LinuxDevices final : public DevicesSource {
public:
    explicit LinuxDevices(Context ctx) : ctx_(ctx) {}

    // ---- PCI listing
    std::vector<PciDeviceInfo> pciDevices() override;
    std::optional<std::vector<PciDeviceInfo>> pciDevicesIfRead() override;
    std::optional<std::map<std::string, uint32_t>> pciClassesIfRead() override;
    // ---- Device list
    std::vector<UdevDevice> udevDevices() override;
    void holdResults(bool hold) override;
    void prefetch() override;

private:
    // Device paths ("/devices/..."): the subsystems' links on the live
    // machine, the folders of a recorded tree otherwise.
    std::vector<std::string> devicePaths();
    std::vector<UdevDevice> readDevices();
    // Gives the functions' classes to `classesRead` (when given) as soon as
    // they are read, before the rest of the listing.
    std::vector<PciDeviceInfo> readPciDevices(std::promise<std::map<std::string, uint32_t>>* classesRead = nullptr);

    [[maybe_unused]] Context ctx_;
    // ---- PCI listing
    PciIds pciIds_ {ctx_};
    UsbIds usbIds_ {ctx_, IdsDatabase::usb};
    // Held, prefetched: under mutex_ (areas of one refresh ask from several
    // threads; a second asker waits for the first one's list); the
    // prefetching thread reads files and the id databases (which lock).
    // Last, so that a reading under way ends before what it reads goes.
    std::mutex mutex_;
    HeldReading<std::vector<UdevDevice>> devices_;
    Prefetched<std::vector<UdevDevice>> pending_;
    // The PCI listing, read beside it (six attributes a function: 50 ms
    // for a recording of 500 functions, on the window's thread otherwise);
    // held and prefetched under a lock of its own, so that its reading
    // keeps no asker of the device list waiting.
    std::mutex pciMutex_;
    HeldReading<std::vector<PciDeviceInfo>> pci_;
    Prefetched<std::vector<PciDeviceInfo>> pendingPci_;
    // The classes of the reading in pendingPci_.
    std::shared_future<std::map<std::string, uint32_t>> pendingClasses_;
};

// ---- Device list
// "KEY=value" lines of a kernel event file (sysfs "uevent").
std::map<std::string, std::string> parseUevent(const std::string& text);
// The file name of a device's record in the device database (/run/udev/data):
// "c189:1" for character devices, "b8:0" for block devices, "n2" for network
// interfaces, "+usb:1-2:1.0" otherwise.
std::string udevDatabaseId(const std::string& subsystem, const std::string& sysname,
                           const std::map<std::string, std::string>& uevent, const std::string& ifindex);
// One device of the tree, read through `files`: its kernel event file, its
// subsystem and driver links, its database record and the attributes its
// subsystem needs. Nothing when the folder is not a device or `keep` refuses
// its subsystem.
std::optional<UdevDevice> readUdevDevice(FileReader& files, const std::string& devpath,
                                         const std::function<bool(const std::string&)>& keep = {});
// Paths ("/devices/...") of the devices the links of /sys/bus/*/devices and
// /sys/class/* name (of the subsystems `keep` accepts), sorted, each once.
std::vector<std::string> linkedDevicePaths(FileReader& files,
                                           const std::function<bool(const std::string&)>& keep = {});
// Paths of the folders under /sys/devices that hold a kernel event file and
// a subsystem link, sorted.
std::vector<std::string> walkedDevicePaths(FileReader& files);

}  // namespace platform::linuxhost
