#pragma once
// The system's PCI and USB id databases (pci.ids and usb.ids of the hwdata
// package; both have the same vendor, device and class lines), read through
// the machine's file reader. While recording, only the entries looked up are
// written into the recording, as a valid pci.ids of their own, so that a
// recorded machine does not depend on the installed database's version.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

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

class PciIds {
public:
    explicit PciIds(Context ctx, IdsDatabase which = IdsDatabase::pci) : ctx_(ctx), which_(which) {}
    std::optional<std::string> vendorName(uint16_t vendor);
    std::optional<std::string> deviceName(uint16_t vendor, uint16_t device);
    // The board name of a subsystem of `device` ("ROG STRIX RX VEGA64 O8G").
    std::optional<std::string> subsystemName(uint16_t vendor, uint16_t device, uint16_t subVendor,
                                             uint16_t subDevice);
    std::optional<std::string> className(uint8_t base);
    std::optional<std::string> subclassName(uint8_t base, uint8_t sub);

private:
    // A vendor's or class's lines in the text.
    struct Block {
        std::size_t begin, end;
    };
    void load();
    void index();
    // Parsed from its block on first use; nothing when the database lacks it.
    const PciIdsTables::Vendor* vendor(uint16_t id);
    const PciIdsTables::Class* deviceClass(uint8_t id);
    void writeTrimmed();

    Context ctx_;
    IdsDatabase which_;
    std::mutex mutex_;
    bool loaded_ = false;
    std::string path_;
    // The database as read, and where each vendor and class begins: a
    // lookup parses one block, not the whole file (1.4 MB, about 40,000
    // entries, for the handful of devices a machine has).
    std::string text_;
    std::map<uint16_t, std::vector<Block>> vendorBlocks_;
    std::map<uint8_t, std::vector<Block>> classBlocks_;
    PciIdsTables tables_;  // the blocks parsed so far
    // Looked up while recording, with the children looked up.
    std::map<uint16_t, std::set<uint16_t>> usedVendors_;
    std::set<std::tuple<uint16_t, uint16_t, uint16_t, uint16_t>> usedSubsystems_;
    std::map<uint8_t, std::set<uint8_t>> usedClasses_;
};

// usb.ids: vendors with their products, classes with their subclasses.
using UsbIds = PciIds;

}  // namespace platform::linuxhost
