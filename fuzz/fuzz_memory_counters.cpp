// The memory counters: any text as /proc/meminfo of a recorded machine, read
// by the Linux source and turned into the memory component's figures.
// seeds: @shared/proc_stat_meminfo
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/firmware/Zel_Memory.h"
#include "platform/linux/LinuxMemory.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const fs::path root = [] {
        const fs::path r = fs::temp_directory_path() / ("vintrel-fuzz-mem-" + std::to_string(getpid()));
        fs::create_directories(r / "proc");
        fs::create_directories(r / "raw");
        std::ofstream(r / "raw/memory.txt") << "page_size=4096\nuser_address_max=140737488351231\n";
        return r;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)platform::linuxhost::parseMeminfo(text);
    std::ofstream(root / "proc/meminfo", std::ios::binary | std::ios::trunc) << text;
    auto host = platform::makeSnapshotHost(root.string());
    TTorvik_Memory memory(nullptr, host.get());
    memory.RefreshData();
    // Free never exceeds total once decoded.
    if (memory.PhysicalFree() > memory.PhysicalTotal() && memory.PhysicalTotal() != 0)
        __builtin_trap();
    (void)memory.MemoryLoad();
    return 0;
}
