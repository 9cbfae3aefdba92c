#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A graphics adapter as the system lists it: a PCI display-class device, with
// the driver bound to it and the graphics card the driver made of it.
struct DisplayAdapterInfo {
    std::string card;  // "card0"; empty when no graphics driver is bound
    int pciDomain = -1, pciBus = -1, pciDevice = -1, pciFunction = -1;
    uint32_t vendorId = 0, deviceId = 0, subVendorId = 0, subDeviceId = 0, revision = 0;
    uint32_t classCode = 0;  // 0x030000
    std::string vendorName, deviceName, subsystemName, className;  // from the PCI id database
    std::string driver;         // "amdgpu"; empty when none is bound
    std::string driverVersion;  // the module's own version, else the kernel release
    std::string biosVersion;    // video BIOS version where the driver tells it
    uint64_t memoryBytes = 0;   // dedicated video memory; 0 when the driver does not tell
    bool bootVga = false;
    bool software = false;      // an emulated or software renderer (virtio-gpu, simpledrm)
    std::string vulkanVersion;  // API version of the matching Vulkan device ("1.3.255")
    // The answer of the driver's memory-region query (i915, xe), as the
    // kernel wrote it; empty when the driver has none or did not answer.
    std::vector<uint8_t> memoryRegions;
    // Engines the device lists itself, by the names its fdinfo keys use.
    std::vector<std::string> engines;
    bool clientStatistics = false;  // its driver keeps per-client engine time
    bool deviceBusy = false;        // a busy figure for the whole device exists
};

// One output of a graphics card: a DRM connector.
struct DisplayConnectorInfo {
    std::string name;  // "card1-DP-5"
    std::string card;  // "card1"
    std::string status;   // "connected", "disconnected", "unknown"
    std::string enabled;  // "enabled", "disabled"
    std::vector<uint8_t> edid;
    std::vector<std::string> modes;  // "1920x1200", in the driver's order
};

// One reading of a graphics adapter's sensor chip.
struct GpuSensorReading {
    std::string kind;   // "temp", "fan", "power", "freq", "in" (voltage)
    std::string label;  // the chip's own label ("edge", "sclk", "vddgfx"), may be empty
    double value = 0;   // °C, RPM, W, MHz, V
};

// One open file of a process on a graphics device, with the text of its
// fdinfo (the DRM client statistics live there).
struct DrmClientFile {
    int pid = 0;
    int fd = 0;
    std::string fdinfo;
};

// What the utilisation counters are computed from, taken at one moment.
struct GpuUsageSample {
    uint64_t timeNs = 0;  // monotonic
    std::vector<DrmClientFile> clients;
    // Busy percentage of the whole device where its driver offers one, by
    // PCI address ("0000:09:00.0").
    std::map<std::string, double> deviceBusyPercent;
    // Memory in use on the device (dedicated, shared), bytes, by PCI address.
    std::map<std::string, std::pair<uint64_t, uint64_t>> deviceMemoryUsed;
    // The driver and the listed engines of each device, by PCI address, so
    // that engines are numbered as the adapter's nodes are.
    struct Device {
        std::string driver;
        std::vector<std::string> engines;
    };
    std::map<std::string, Device> devices;
};

class DisplaySource {
public:
    virtual ~DisplaySource() = default;
    // Nothing when the system's device list cannot be read at all.
    virtual std::optional<std::vector<DisplayAdapterInfo>> adapters() { return std::nullopt; }
    // One engine refresh asks for the adapters twice (the display and the
    // monitor areas); between holdResults(true) and the matching
    // holdResults(false) they are read once and then answered again. Calls
    // nest.
    virtual void holdResults(bool hold) { (void)hold; }
    virtual std::vector<DisplayConnectorInfo> connectors() { return {}; }
    // Sensors of the adapter at PCI address `slot`.
    virtual std::vector<GpuSensorReading> sensors(const std::string& slot) { return {}; }
    // Whether any source of utilisation exists for these adapters.
    virtual bool usageAvailable() { return false; }
    // A sample of every source of utilisation.
    virtual std::optional<GpuUsageSample> usageSample() { return std::nullopt; }
};

}  // namespace platform
