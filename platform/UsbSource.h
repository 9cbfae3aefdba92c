#pragma once
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One USB device (root hubs included) as the kernel lists it.
struct UsbDeviceInfo {
    std::string name;         // "usb1", "1-2", "1-2.3": bus, then the port path
    std::string devpath;      // kernel device path
    std::string descriptors;  // raw device descriptor and configuration descriptors
    // String descriptors the kernel read at enumeration; nothing where the
    // device has none.
    std::optional<std::string> manufacturer, product, serial;
    std::string speed;        // Mbit/s as the kernel writes it: "1.5", "12", "480", "5000"
    int devnum = 0;           // address on the bus
    int maxChild = 0;         // ports of a hub
    std::vector<int> ports;   // port numbers from the hub's port folders, when it has them
    std::string driver;
    // Block devices below the device (storage children) and their mount points.
    struct Disk {
        std::string name;      // "sdb"
        std::string vendor, model, revision;
        std::vector<std::string> mountPoints;
    };
    std::vector<Disk> disks;
};

// The host controller behind a root hub.
struct UsbControllerInfo {
    int bus = 0;
    std::string devpath;
    std::string hardwareId;   // PCI\VEN_..&DEV_..&SUBSYS_..&REV_.. of a PCI controller, else empty
    std::string name;         // from the PCI id database
    std::string driver;
};

// Raw values of the USB tree.
class UsbSource {
public:
    virtual ~UsbSource() = default;
    virtual std::vector<UsbDeviceInfo> usbDevices() { return {}; }
    virtual std::vector<UsbControllerInfo> usbControllers() { return {}; }
    // Starts reading the devices on a thread of its own while the caller
    // goes on (Qt loads, the window is made); the next usbDevices() takes
    // that reading when it is at most a second old.
    virtual void prefetch() {}
};

}  // namespace platform
