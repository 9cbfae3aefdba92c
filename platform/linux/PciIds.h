#pragma once
// The system's PCI and USB id databases (pci.ids and usb.ids of the hwdata
// package; both have the same vendor, device and class lines), read through
// the machine's file reader. While recording, only the entries looked up are
// written into the recording, as a valid pci.ids of their own, so that a
// recorded machine does not depend on the installed database's version.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

struct PciIdsTables {
    struct Vendor {
        std::string name;
        std::map<uint16_t, std::string> devices;
        // Boards built on a device: (device, subsystem vendor, subsystem device).
        std::map<std::tuple<uint16_t, uint16_t, uint16_t>, std::string> subsystems;
    };
    struct Class {
        std::string name;
        std::map<uint8_t, std::string> subclasses;
    };
    std::map<uint16_t, Vendor> vendors;
    std::map<uint8_t, Class> classes;
};

// Vendors with their devices and subsystems, and classes with their
// subclasses; programming-interface lines are skipped.
PciIdsTables parsePciIds(const std::string& text);

enum class IdsDatabase { pci, usb };

// One machine's database, shared by all its sources (one per file reader,
// recorder and kind): the file is read and indexed once, and while recording
// the trimmed copy holds what every source looked up.
class PciIds {
public:
    explicit PciIds(Context ctx, IdsDatabase which = IdsDatabase::pci);
    std::optional<std::string> vendorName(uint16_t vendor);
    std::optional<std::string> deviceName(uint16_t vendor, uint16_t device);
    // The board name of a subsystem of `device` ("ROG STRIX RX VEGA64 O8G").
    std::optional<std::string> subsystemName(uint16_t vendor, uint16_t device, uint16_t subVendor,
                                             uint16_t subDevice);
    std::optional<std::string> className(uint8_t base);
    std::optional<std::string> subclassName(uint8_t base, uint8_t sub);

    struct Database;

private:
    std::shared_ptr<Database> db_;
};

// usb.ids: vendors with their products, classes with their subclasses.
using UsbIds = PciIds;

}  // namespace platform::linuxhost
