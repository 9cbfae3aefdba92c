// The display decoders: any bytes as an EDID block, and as the fdinfo of a
// DRM client whose counters are taken twice and folded; the instance-name,
// location and mode parsers on the same text.
// seeds: @shared/edid tests/fixtures/fuzz/display
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/display/Torvik_EDID.h"
#include "engine/display/Zel_Display.h"
#include "engine/display/Zel_Monitor.h"
#include "engine/monitor/Zel_PerfMon.h"
#include "platform/linux/LinuxDisplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    TEDIDRecord r;
    DecodeEDID(r, bytes);

    const std::string text(reinterpret_cast<const char*>(data), size);
    TDrmClientStats stats;
    (void)ParseDrmFdinfo(text, stats);
    // The same client twice, its second sample grown by the replay's rule.
    platform::GpuUsageSample a, b;
    a.timeNs = 1000;
    b.timeNs = 1000 + (size % 7) * 250000000ull;
    a.clients.push_back({1, 3, text});
    b.clients.push_back({1, 3, platform::linuxhost::extendEngineCounters(text, text, text + "\n", 1.5)});
    b.clients.push_back({2, 4, text});
    TGPUCounterSet counters;
    counters.Collect(a);
    counters.Collect(b);
    const auto names = counters.Instances(kGPUEngineObject);
    TGPUPerformance gpu;
    FoldGPU(
        gpu, names,
        [&](const std::string& n) { return counters.Value(kGPUEngineObject, n, "Utilization Percentage").value_or(0); },
        {text}, [](const std::string&) { return 1.0; }, {}, [](const std::string&) { return 0.0; },
        {{text, 2.0}}, {});
    (void)UpdateGPUUtilization(gpu);

    TGPUInstance instance;
    (void)ParseGPUInstanceName(text, instance);
    int32_t bus, dev, func;
    ParseLocation(text, bus, dev, func);
    uint32_t v, d, s, rev;
    ParseDeviceIdentifiers(text, v, d, s, rev);
    (void)ModeText(text, 32);
    (void)SameOutput(text, "card0-HDMI-A-1");
    return 0;
}
