#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct CpuidRegs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

class CpuSource {
public:
    virtual ~CpuSource() = default;
    // False on a processor without the identification instruction (or a
    // recording without a CPUID dump).
    virtual bool hasCpuid() = 0;
    // Operating-system numbers of the logical processors this process may run on.
    virtual std::vector<int> logicalProcessors() = 0;
    // Executes CPUID on logical processor `cpu`; only the calling thread is
    // pinned, and its previous affinity is restored afterwards.
    virtual bool cpuid(int cpu, uint32_t leaf, uint32_t subleaf, CpuidRegs& out) = 0;
};

}  // namespace platform
