// The USB descriptor decoder and the device-database readers: any bytes as a
// "descriptors" attribute, as a kernel event file and as a database record
// (and as ALSA's texts), decoded and then read through a recorded tree.
// seeds: @shared/usb_sysfs_udev @shared/sysfs_trees/umockdev-fido2/run/udev/data
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/audio/Zel_Media.h"
#include "engine/devices/Zel_Devices.h"
#include "engine/devices/Zel_USB.h"
#include "platform/linux/LinuxDevices.h"
#include "platform/linux/LinuxFirmware.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input only, as a static is initialised once; later inputs just overwrite
    // the attribute files below. The process id in the name keeps parallel fuzzers out of each
    // other's trees.
    static const fs::path root = [] {
        const fs::path r = fs::temp_directory_path() / ("vintrel-fuzz-usb-" + std::to_string(getpid()));
        const fs::path dev = r / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";
        fs::create_directories(dev);
        fs::create_directories(r / "sys/bus/usb/devices");
        fs::create_directories(r / "run/udev/data");
        // A relative link resolves from the folder that holds it: five steps up from 1-1 reach
        // sys, so this leads to sys/bus/usb inside the scratch tree, not to the real one.
        fs::create_symlink("../../../../../bus/usb", dev / "subsystem");
        fs::create_symlink("../../../devices/pci0000:00/0000:00:14.0/usb1/1-1", r / "sys/bus/usb/devices/1-1");
        return r;
    }();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const TUSBDescriptors d = DecodeUsbDescriptors(bytes);
    (void)ConfigurationClass(d);
    (void)MaxPowerMilliamperes(d, "5000");
    (void)CleanUsbSerial(bytes);
    (void)platform::linuxhost::parseUevent(bytes);
    (void)platform::linuxhost::parseUdevProperties(bytes);
    (void)ParseAlsaPcm(bytes);
    (void)ParseAlsaCards(bytes);
    (void)ParseAlsaVersion(bytes);
    (void)ParseDeviceIds(bytes);
    (void)ParseDeviceLocation(bytes);

    const fs::path dev = root / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the host reads them. Truncating drops what a longer earlier input left
    // behind.
    std::ofstream(dev / "descriptors", std::ios::binary | std::ios::trunc) << bytes;
    std::ofstream(dev / "uevent", std::ios::binary | std::ios::trunc) << bytes;
    // At most the first 4 bytes; substr(0, 4) is valid on an empty input too and gives an empty
    // file.
    std::ofstream(dev / "maxchild", std::ios::binary | std::ios::trunc) << bytes.substr(0, 4);
    std::ofstream(root / "run/udev/data/+usb:1-1", std::ios::binary | std::ios::trunc) << bytes;
    auto host = platform::makeSnapshotHost(root.string());
    TTorvik_Devices devices(nullptr, host.get());
    devices.RefreshData();
    TTorvik_USB usb(nullptr, host.get());
    usb.RefreshData();
    return 0;
}
