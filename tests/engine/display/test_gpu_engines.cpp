// The graphics drivers' memory-region answers, decoded from blocks built
// with the kernel's own structs, and the engines that become an adapter's
// nodes, on the recorded two-card machine.

#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "engine/display/Zel_Display.h"
#include "engine/display/Zel_GpuEngines.h"
#include "engine/monitor/Zel_PerfMon.h"
#include "platform/Host.h"

#if __has_include(<i915_drm.h>)
#include <i915_drm.h>
// Without the header the i915 test compiles to a skip, so the remaining tests still build and run.
#define HAVE_I915_UAPI 1
#endif

namespace {

// xe's answer as its uapi header lays it out (the header is newer than
// Debian 12's).
struct XeMemRegion {
    // The fields pack without gaps: 8 bytes up to min_page_size, 32 for the four sizes and 48
    // reserved, 88 in all. The test asserts that sum, because the decoder steps through the
    // regions by it.
    uint16_t mem_class;
    uint16_t instance;
    uint32_t min_page_size;
    uint64_t total_size;
    uint64_t used;
    uint64_t cpu_visible_size;
    uint64_t cpu_visible_used;
    uint64_t reserved[6];
};
struct XeMemRegions {
    uint32_t num_mem_regions;
    // Brings the header to 8 bytes, so the 64-bit fields of the regions behind it stay aligned.
    uint32_t pad;
};

// Lays out a header with the regions directly behind it, copied byte for byte, so both types must
// be plain data. The count inside the header is not touched, which lets a test announce a number
// that differs from the regions present.
template <typename Header, typename Region>
std::vector<uint8_t> Block(const Header& h, const std::vector<Region>& regions)
{
    std::vector<uint8_t> out(sizeof(Header) + regions.size() * sizeof(Region));
    std::memcpy(out.data(), &h, sizeof(Header));
    for (std::size_t i = 0; i < regions.size(); ++i)
        std::memcpy(out.data() + sizeof(Header) + i * sizeof(Region), &regions[i], sizeof(Region));
    return out;
}

}  // namespace

TEST(DrmMemoryQuery, XeDiscreteAndTruncatedAnswers)
{
    static_assert(sizeof(XeMemRegion) == 88);
    XeMemRegions h {3, 0};
    std::vector<XeMemRegion> r(3);
    r[0] = {0, 0, 4096, 64ull << 30, 1ull << 30, 64ull << 30, 0, {}};  // system memory
    r[1] = {1, 0, 65536, 16ull << 30, 2ull << 30, 256ull << 20, 0, {}};  // a small BAR: the total counts
    r[2] = {1, 1, 65536, 8ull << 30, 0, 8ull << 30, 0, {}};
    // 8 + 3 x 88 = 272 bytes. The cuts further down leave 271, which clips the last region, then
    // 7, which clips the header, then nothing.
    const auto block = Block(h, r);
    const auto regions = DecodeDrmMemoryRegions(TDrmMemoryQuery::Xe, block.data(), block.size());
    ASSERT_TRUE(regions);
    ASSERT_EQ(regions->size(), 3u);
    EXPECT_EQ(regions->at(2).Instance, 1);
    // Both device regions add up, 16 + 8 GiB. System memory is left out, and the used bytes are
    // not subtracted.
    EXPECT_EQ(LocalMemoryBytes(*regions), 24ull << 30);
    // Announcing more regions than the block holds, or a cut header.
    for (const std::size_t cut : {block.size() - 1, std::size_t(7), std::size_t(0)})
        EXPECT_FALSE(DecodeDrmMemoryRegions(TDrmMemoryQuery::Xe, block.data(), cut)) << cut;
    // The header now claims over four billion regions while the bytes hold three; the decoder must
    // refuse without reading past the end.
    h.num_mem_regions = 0xFFFFFFFF;
    const auto hostile = Block(h, r);
    EXPECT_FALSE(DecodeDrmMemoryRegions(TDrmMemoryQuery::Xe, hostile.data(), hostile.size()));
}

TEST(DrmMemoryQuery, I915LocalAndIntegrated)
{
#ifndef HAVE_I915_UAPI
    GTEST_SKIP() << "skipped: no i915 uapi header (libdrm-dev)";
#else
    drm_i915_query_memory_regions h {};
    h.num_regions = 2;
    drm_i915_memory_region_info sys {}, local {};
    sys.region.memory_class = I915_MEMORY_CLASS_SYSTEM;
    sys.probed_size = 32ull << 30;
    local.region.memory_class = I915_MEMORY_CLASS_DEVICE;
    local.probed_size = 16ull << 30;
    // Free memory must not affect the result: the local size is the probed 16 GiB, not 12.
    local.unallocated_size = 12ull << 30;
    const auto discrete = Block(h, std::vector<drm_i915_memory_region_info> {sys, local});
    const auto regions = DecodeDrmMemoryRegions(TDrmMemoryQuery::I915, discrete.data(), discrete.size());
    ASSERT_TRUE(regions);
    EXPECT_EQ(LocalMemoryBytes(*regions), 16ull << 30);
    // An integrated adapter answers with system memory only; "unknown" sizes read as 0.
    h.num_regions = 1;
    const auto integrated = Block(h, std::vector<drm_i915_memory_region_info> {sys});
    const auto shared = DecodeDrmMemoryRegions(TDrmMemoryQuery::I915, integrated.data(), integrated.size());
    ASSERT_TRUE(shared && shared->size() == 1);
    EXPECT_EQ(LocalMemoryBytes(*shared), 0u);
    // All bits set is the "unknown" marker. Taken as a number, it would be reported as an enormous
    // adapter.
    local.probed_size = ~0ull;
    h.num_regions = 1;
    const auto unknown = Block(h, std::vector<drm_i915_memory_region_info> {local});
    EXPECT_EQ(LocalMemoryBytes(*DecodeDrmMemoryRegions(TDrmMemoryQuery::I915, unknown.data(), unknown.size())), 0u);
    // Eight bytes short, the second region is incomplete, and the whole answer is refused rather
    // than the first region alone returned.
    EXPECT_FALSE(DecodeDrmMemoryRegions(TDrmMemoryQuery::I915, discrete.data(), discrete.size() - 8));
#endif
}

TEST(GpuEngines, NodesFromTheDriverAndTheDevice)
{
    // Pairs what a driver lists with the nodes expected. amdgpu gets a fixed set though nothing is
    // listed; i915 and xe keep only the listed engines but in a fixed order, so "video, render"
    // comes out with render first. An unknown driver's list passes through unchanged, and nvidia
    // with no list has no nodes.
    struct Case {
        const char* driver;
        std::vector<std::string> listed, nodes;
    } cases[] = {
        {"amdgpu", {}, {"gfx", "compute", "dma", "dec", "enc", "enc_1", "jpeg", "vpe"}},
        // i915 without a compute engine, listed in a different order.
        {"i915", {"video", "render", "video-enhance", "copy"}, {"render", "copy", "video", "video-enhance"}},
        {"xe", {"ccs", "rcs", "bcs"}, {"rcs", "bcs", "ccs"}},
        {"unknown", {"a", "b"}, {"a", "b"}},
        {"nvidia", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GpuEngineNodes(c.driver, c.listed), c.nodes) << c.driver;
}

TEST(GpuEngines, RecordedMachineHasNodesNumberedAsItsCounters)
{
    auto host = platform::makeSnapshotHost(TestFixtures() + "/machines/desktop-amd-intel-gpu");
    TTorvik_Display display(nullptr, host.get());
    display.RefreshData();
    ASSERT_EQ(display.AdapterCount(), 2);
    EXPECT_TRUE(display.GPUPresent());
    const TDisplayAdapter amd = display.Adapter(0), intel = display.Adapter(1);
    // The adapter adds one more node behind the driver's own eight. It has to come last, or the
    // numbers of the others would shift.
    EXPECT_EQ(amd.Nodes, (std::vector<std::string> {"gfx", "compute", "dma", "dec", "enc", "enc_1", "jpeg", "vpe",
                                                     kDeviceEngineName}));
    EXPECT_EQ(intel.Nodes, (std::vector<std::string> {"render", "copy", "video", "video-enhance"}));
    EXPECT_EQ(intel.NodeCount, 4);
    // The integrated adapter answers with system memory only.
    EXPECT_EQ(intel.Memory, 0);
    // No local memory was found for this adapter, so it is marked as sharing the system's.
    EXPECT_TRUE(intel.SharedMemory);
    EXPECT_FALSE(amd.SharedMemory);

    // Every engine instance of the recorded fdinfo samples carries the
    // number of its name among the adapter's nodes.
    TPerfMonThread pm(host.get());
    // The counters are added first, then switched on, and one pass is run before any instance
    // names are asked for.
    ASSERT_TRUE(pm.AddGPUMonitoringCounters());
    pm.SetGPUMonitoringActive(true);
    pm.RunPass();
    std::vector<std::string> names;
    pm.GetCounterInstances(kGPUEnginePath, names);
    ASSERT_FALSE(names.empty());
    int checked = 0;
    for (const auto& name : names) {
        TGPUInstance in;
        ASSERT_TRUE(ParseGPUInstanceName(name, in)) << name;
        // Exactly two adapters were asserted above, so whatever is not the AMD card is taken as
        // the Intel one.
        const TDisplayAdapter& a = in.LUID == amd.LUID ? amd : intel;
        // "_engtype_" is 9 characters long, and the engine's name is everything after it.
        const std::string type = name.substr(name.find("_engtype_") + 9);
        // Has to stop the test, because the next line uses the number as an index.
        ASSERT_LT(in.Engine, a.Nodes.size()) << name;
        EXPECT_EQ(a.Nodes[in.Engine], type) << name;
        ++checked;
    }
    // Guards against a loop that hardly ran: the recording must yield at least six engine
    // instances.
    EXPECT_GE(checked, 6);
}
