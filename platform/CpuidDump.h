#pragma once
// CPUID register dumps in the text form of the `cpuid -r` tool:
//   CPU 0:
//      0x00000004 0x01: eax=0x... ebx=0x... ecx=0x... edx=0x...
// Older lines without a subleaf ("   0x00000001: eax=...") mean subleaf 0.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/CpuSource.h"

namespace platform {

class CpuidDump {
public:
    using Key = std::pair<uint32_t, uint32_t>;  // leaf, subleaf
    using Leaves = std::map<Key, CpuidRegs>;

    // Lines that are not understood are skipped; a dump without a "CPU" header
    // belongs to processor 0.
    static CpuidDump parse(const std::string& text);

    void add(int cpu, uint32_t leaf, uint32_t subleaf, const CpuidRegs& regs);
    std::string format() const;

    std::vector<int> processors() const;
    bool empty() const { return cpus_.empty(); }
    // What the instruction would return on that processor: the recorded value;
    // zeros for a subleaf the dump does not list; for a leaf that was recorded
    // only at subleaf 0, that value whatever the subleaf.
    bool lookup(int cpu, uint32_t leaf, uint32_t subleaf, CpuidRegs& out) const;

private:
    std::map<int, Leaves> cpus_;
};

}  // namespace platform
