#pragma once
#include <cstdint>
#include <optional>

namespace platform {

// The system's commit and cache figures, in pages of `pageSize` bytes.
struct PerformanceInformation {
    uint64_t pageSize = 0;
    uint64_t commitLimit = 0;
    uint64_t commitTotal = 0;
    uint64_t systemCache = 0;
    uint64_t kernelPaged = 0;
    uint64_t kernelNonPaged = 0;
};

// Memory load and totals, in bytes.
struct MemoryStatus {
    uint32_t memoryLoad = 0;  // percent of physical memory in use
    uint64_t totalPhys = 0, availPhys = 0;
    uint64_t totalPageFile = 0, availPageFile = 0;  // what memory and swap can back
    uint64_t totalVirtual = 0, availVirtual = 0;    // of this process's address space
};

struct SystemMemoryInfo {
    uint32_t pageSize = 0;
    uint64_t minAppAddress = 0, maxAppAddress = 0;
    uint32_t allocationGranularity = 0;
};

// Raw values of the memory counters.
class MemorySource {
public:
    virtual ~MemorySource() = default;
    virtual std::optional<PerformanceInformation> performanceInformation() = 0;
    virtual std::optional<MemoryStatus> memoryStatus() = 0;
    virtual std::optional<SystemMemoryInfo> systemInfo() = 0;
    // The kernel's total of online memory blocks, in bytes: the installed
    // memory as the kernel manages it, for machines whose firmware keeps no
    // memory records.
    virtual std::optional<uint64_t> onlineMemoryBytes() { return std::nullopt; }
};

}  // namespace platform
