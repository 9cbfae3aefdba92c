#pragma once
#include <map>
#include <string>

#include "platform/MemorySource.h"
#include "platform/linux/LinuxContext.h"

namespace platform::linuxhost {

class LinuxMemory final : public MemorySource {
public:
    explicit LinuxMemory(Context ctx) : ctx_(ctx), raw_(ctx, "memory.txt") {}
    std::optional<PerformanceInformation> performanceInformation() override;
    std::optional<MemoryStatus> memoryStatus() override;
    std::optional<SystemMemoryInfo> systemInfo() override;
    std::optional<uint64_t> onlineMemoryBytes() override;

private:
    std::optional<uint64_t> pageSize();
    std::optional<uint64_t> userAddressMax();
    Context ctx_;
    RawValues raw_;
};

// "Key:   value kB" lines of /proc/meminfo, in bytes (values without a unit
// as they stand).
std::map<std::string, uint64_t> parseMeminfo(const std::string& text);
// The highest address a process of this architecture may map (the kernel's
// default mapping window, minus its guard page where it keeps one); 0 when
// the architecture is not known.
uint64_t userAddressMaxOf(const std::string& architecture);

}  // namespace platform::linuxhost
