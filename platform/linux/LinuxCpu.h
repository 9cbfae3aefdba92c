#pragma once
#include <memory>

#include "platform/CpuSource.h"
#include "platform/CpuidDump.h"
#include "platform/Files.h"

namespace platform::linuxhost {

// Parses the kernel's CPU list syntax ("0-3,5,7-8").
std::vector<int> parseCpuList(const std::string& text);

class LinuxCpu final : public CpuSource {
public:
    // Live: the instruction itself. Replay: raw/cpuid.txt of the recording.
    LinuxCpu(FileReader& files, bool replay, Recorder* recorder);

    bool hasCpuid() override;
    std::vector<int> logicalProcessors() override;
    bool cpuid(int cpu, uint32_t leaf, uint32_t subleaf, CpuidRegs& out) override;

    // Every leaf and subleaf of every logical processor, as `cpuid -r` prints.
    CpuidDump dumpAll();

private:
    FileReader& files_;
    bool replay_;
    CpuidDump dump_;
};

}  // namespace platform::linuxhost
