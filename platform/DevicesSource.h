#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// ---- PCI listing (firmware, machine and memory area: the Motherboard page)
struct PciDeviceInfo {
    // In the order Windows lists them: PCI\VEN_vvvv&DEV_dddd&SUBSYS_ssssssss&REV_rr
    // first, then the shorter forms and the class-code forms (&CC_cccccc).
    std::vector<std::string> hardwareIds;
    std::string description;
    std::string location;  // "DDDD:BB:DD.F"
    uint32_t classCode = 0;  // base class, subclass, programming interface
};

// ---- Device list
// One device as the device database knows it: its place in the device tree,
// the kernel's and the device manager's properties, and the few attributes
// the device list reads.
struct UdevDevice {
    std::string devpath;    // "/devices/pci0000:00/0000:00:14.0/usb1/1-2"
    std::string subsystem;  // "usb", "input", "pci", ...
    std::string devtype;    // "usb_device", "disk", ... or empty
    std::string driver;     // bound driver, or empty
    std::string sysname;    // last part of devpath
    std::map<std::string, std::string> properties;  // kernel event keys and database keys
    std::map<std::string, std::string> attributes;  // "product", "idVendor", "name", ...
    // Names from the system's id databases (pci.ids, usb.ids) where the device
    // database has none of its own.
    std::string vendorFromDatabase;
    std::string modelFromDatabase;
};

// The subsystems whose devices the device list holds: those the device
// manager shows and their USB and PCI ancestors. A machine has hundreds of
// others (memory blocks, virtual terminals, processors, bdi...) that no page
// lists.
bool listedSubsystem(const std::string& subsystem);

// The class code of each function of a PCI listing, by its address.
inline std::map<std::string, uint32_t> pciClassesOf(const std::vector<PciDeviceInfo>& listing)
{
    std::map<std::string, uint32_t> classes;
    for (const auto& f : listing)
        classes.emplace(f.location, f.classCode);
    return classes;
}

// Raw values of the device list.
class DevicesSource {
public:
    virtual ~DevicesSource() = default;

    // ---- PCI listing
    // Every PCI function the system lists, in its order; names from the
    // system's PCI id database.
    virtual std::vector<PciDeviceInfo> pciDevices() { return {}; }
    // The PCI listing when a refresh has it already (read in it, or read
    // ahead and ended); nothing, without reading or waiting, otherwise.
    virtual std::optional<std::vector<PciDeviceInfo>> pciDevicesIfRead() { return std::nullopt; }
    // The class code of each PCI function by its address ("0000:00:02.0"),
    // when a refresh has them: from its listing, or from the listing's
    // reading under way, which reads them first (the wait is for them
    // alone); nothing, without reading, otherwise.
    virtual std::optional<std::map<std::string, uint32_t>> pciClassesIfRead()
    {
        const auto listing = pciDevicesIfRead();
        if (!listing)
            return std::nullopt;
        return pciClassesOf(*listing);
    }

    // ---- Device list
    // Every present device of the subsystems the list holds (see
    // listedSubsystem), parents before their children.
    virtual std::vector<UdevDevice> udevDevices() { return {}; }

    // One engine refresh asks for the device list several times (the device
    // components, the audio area) and for the PCI listing more than once
    // (the display area, the Motherboard page of a report); between
    // holdResults(true) and the matching holdResults(false) each is read
    // once and then answered again. Calls nest.
    virtual void holdResults(bool hold) { (void)hold; }
    // Starts reading the device list on a thread of its own, while the
    // caller goes on (the window is being built); the next udevDevices()
    // within a hold takes that list when it is at most a second old.
    virtual void prefetch() {}
};

}  // namespace platform
