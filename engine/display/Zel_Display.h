#pragma once
// Display adapters.

#include <string>
#include <vector>

#include "engine/core/Zel_Common.h"
#include "engine/display/Zel_LUID.h"

struct TDisplayAdapter {
    std::string Name;
    std::string DAC;
    std::string Chipset;
    std::string Manufacturer;
    std::string BIOS;
    int64_t Memory = 0;  // bytes
    std::string Service;
    std::string Driver;
    std::string DriverDesc;
    std::string DriverVersion;
    std::string DevPar;
    uint32_t PhysID = 0;
    TLUID LUID;
    std::string Location;
    std::string SymbolicLink;
    int32_t PCI = -1, Dev = -1, Func = -1;
    int32_t NodeCount = 0;
    std::string WDDMVersion;
    int32_t DXVersion = 0;
    std::vector<std::string> Nodes;
    uint32_t Flags = 0;
    uint32_t VendorID = 0, DeviceID = 0, SubSysID = 0, Revision = 0;
    // This system's additions: the board name of the subsystem ids, and the
    // API version of the adapter's Vulkan device.
    std::string SubSysName;
    std::string VulkanVersion;
    // The driver answered its memory query with system memory only: an
    // integrated adapter that borrows the machine's memory.
    bool SharedMemory = false;
};
using TDisplayAdapters = std::vector<TDisplayAdapter>;

// Adapter type flags, as the kernel graphics interface sets them.
inline constexpr uint32_t kAdapterRenderSupported = 0x1;
inline constexpr uint32_t kAdapterDisplaySupported = 0x2;
inline constexpr uint32_t kAdapterSoftwareDevice = 0x4;

// "PCI bus 1, device 0, function 0" (optionally inside parentheses) into
// bus, device and function; each stays -1 when it is not there.
void ParseLocation(const std::string& location, int32_t& bus, int32_t& device, int32_t& function);
// VEN_/DEV_/SUBSYS_/REV_ (or VID_/PID_/&REV) of a device path.
void ParseDeviceIdentifiers(const std::string& path, uint32_t& vendor, uint32_t& device, uint32_t& subsys,
                            uint32_t& revision);

class TTorvik_Display : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
    std::vector<TPublishedProperty> PublishedProperties() const override;

    int AdapterCount() const { return static_cast<int>(FAdapters.size()); }
    TDisplayAdapter Adapter(int i) const { return FAdapters.at(static_cast<std::size_t>(i)); }
    TDisplayAdapter GetAdapter(int i) const { return Adapter(i); }
    int GetAdapterByLUID(const TLUID& luid) const;
    bool GPUPresent() const;

    // The sensors of the adapters, as (name, value) in reading order.
    const std::vector<std::pair<std::string, std::string>>& Sensors() const { return FSensors; }

private:
    TDisplayAdapters FAdapters;
    std::vector<std::pair<std::string, std::string>> FSensors;
};
