#pragma once
// Vendor and loader libraries of the graphics stack, loaded at run time when
// they are installed; nothing links against them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::linuxhost {

struct VulkanDeviceFacts {
    std::string name;
    std::string apiVersion;  // "1.3.238"
    int type = 0;            // VkPhysicalDeviceType: 1 integrated, 2 discrete, 3 virtual, 4 CPU
    uint32_t vendorId = 0, deviceId = 0;
    // PCI address where the driver offers it; -1 otherwise.
    int pciDomain = -1, pciBus = -1, pciDevice = -1, pciFunction = -1;
};

// Every physical device of the Vulkan loader; nothing when the loader is
// missing or no instance can be created.
std::optional<std::vector<VulkanDeviceFacts>> queryVulkanDevices();

struct NvmlDeviceFacts {
    std::string busId;  // "0000:01:00.0"
    std::string name;
    uint64_t memoryTotal = 0, memoryUsed = 0;  // bytes
    std::optional<double> gpuPercent, temperatureC, fanPercent, powerW, graphicsClockMhz, memoryClockMhz;
};

struct NvmlFacts {
    std::string driverVersion;
    std::vector<NvmlDeviceFacts> devices;
};

// Nothing when the NVIDIA management library is not installed or does not
// start (no NVIDIA driver loaded).
std::optional<NvmlFacts> queryNvml();

}  // namespace platform::linuxhost
