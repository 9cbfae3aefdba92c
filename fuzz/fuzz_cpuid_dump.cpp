// The recorded-CPUID reader: any text, then every lookup it offers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/CpuidDump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const platform::CpuidDump dump = platform::CpuidDump::parse(std::string(reinterpret_cast<const char*>(data), size));
    platform::CpuidRegs r;
    // Only processors the dump lists are queried, each with 5 leaves times 3 subleaves, 15
    // lookups; a dump that lists none goes straight to the round trip through format().
    for (int cpu : dump.processors())
        for (uint32_t leaf : {0u, 1u, 4u, 0xBu, 0x80000000u})
            for (uint32_t sub = 0; sub < 3; ++sub)
                dump.lookup(cpu, leaf, sub, r);
    (void)platform::CpuidDump::parse(dump.format());
    return 0;
}
