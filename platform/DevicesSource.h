#pragma once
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
};

// Raw values of the device list.
class DevicesSource {
public:
    virtual ~DevicesSource() = default;

    // ---- PCI listing
    // Every PCI function the system lists, in its order; names from the
    // system's PCI id database.
    virtual std::vector<PciDeviceInfo> pciDevices() { return {}; }
};

}  // namespace platform
