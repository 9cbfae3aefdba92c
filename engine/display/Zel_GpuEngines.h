#pragma once
// What the kernel graphics drivers tell about an adapter beyond sysfs: the
// memory regions their query ioctls answer with, and the engines their
// client statistics (fdinfo) are kept for.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TDrmMemoryRegion {
    uint16_t Class = 0;  // 0 system memory, 1 the device's own memory
    uint16_t Instance = 0;
    uint64_t Size = 0;
};

enum class TDrmMemoryQuery { I915, Xe };

// The answer of i915's DRM_I915_QUERY_MEMORY_REGIONS or xe's
// DRM_XE_DEVICE_QUERY_MEM_REGIONS as the kernel wrote it (little-endian);
// nothing when the block is shorter than the regions it announces.
std::optional<std::vector<TDrmMemoryRegion>> DecodeDrmMemoryRegions(TDrmMemoryQuery kind, const uint8_t* data,
                                                                    std::size_t size);
// The sum of the device-local regions.
uint64_t LocalMemoryBytes(const std::vector<TDrmMemoryRegion>& regions);

// The engine that stands for a figure of the whole device (a busy
// percentage of the device rather than of one engine).
inline constexpr const char* kDeviceEngineName = "device";

// The engine names a driver's fdinfo keys carry (drm-engine-<name>,
// drm-cycles-<name>), in the order of the driver's engine classes; empty for
// a driver this system does not know.
const std::vector<std::string>& DriverEngineNames(const std::string& driver);

// An adapter's engines: the driver's names, kept to those the device lists
// itself when it does (i915 and xe list their engines in sysfs), then any
// listed name the driver table lacks. The position of a name is its engine
// number in the utilisation counters.
std::vector<std::string> GpuEngineNodes(const std::string& driver, const std::vector<std::string>& listed);
