// The processor component over any CPUID dump, and the Linux processor
// parsers and the distribution reader over the same bytes.
// seeds: @shared/cpuid @shared/proc_stat_meminfo tests/fixtures/machines/vm-kvm-debian12/raw
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/cpu/Zel_CPU.h"
#include "engine/monitor/Zel_SysProcMon.h"
#include "platform/CpuidDump.h"
#include "platform/linux/LinuxCpu.h"

namespace {

// Serves CPUID queries from a parsed dump, so the processor component decodes the fuzzed leaves
// rather than those of the machine that runs the fuzzer.
class TDumpSource final : public platform::CpuSource {
public:
    explicit TDumpSource(platform::CpuidDump dump) : FDump(std::move(dump)) {}
    bool hasCpuid() override { return !FDump.empty(); }
    std::vector<int> logicalProcessors() override { return FDump.processors(); }
    bool cpuid(int cpu, uint32_t leaf, uint32_t subleaf, platform::CpuidRegs& out) override
    {
        const auto cpus = FDump.processors();
        if (cpus.empty())
            return false;
        // A negative cpu is answered from the first processor in the dump; the check above keeps
        // front() off an empty list.
        return FDump.lookup(cpu < 0 ? cpus.front() : cpu, leaf, subleaf, out);
    }

private:
    platform::CpuidDump FDump;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::Host host;
    // The host is declared before cpu, which is handed its address: locals are destroyed in
    // reverse order, so the host outlives the component.
    host.cpu = std::make_unique<TDumpSource>(platform::CpuidDump::parse(text));
    TTorvik_CPU cpu(nullptr, &host);
    cpu.SetUseWMI(false);
    cpu.RefreshData();
    (void)cpu.Features().Instructions();

    using namespace platform::linuxhost;
    (void)parseCpuInfo(text, "x86_64");
    (void)parseCpuInfoMhz(text);
    std::map<int, platform::ProcessorTimes> perCpu;
    platform::ProcessorTimes total;
    (void)parseProcStat(text, 100, perCpu, total);
    (void)parseCpuList(text);
    (void)parseCpuMask(text);
    (void)parseCacheSize(text);
    TPerfDistribution d;
    // A copy of the input as bytes, parsed below with the flag both true and false.
    const std::vector<uint8_t> bytes(data, data + size);
    (void)ParsePerfDistribution(bytes, true, d);
    (void)ParsePerfDistribution(bytes, false, d);
    return 0;
}
