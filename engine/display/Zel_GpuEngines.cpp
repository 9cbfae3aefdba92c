#include "engine/display/Zel_GpuEngines.h"

#include <algorithm>
#include <map>

namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(U16(p)) | uint32_t(U16(p + 2)) << 16; }
uint64_t U64(const uint8_t* p) { return uint64_t(U32(p)) | uint64_t(U32(p + 4)) << 32; }

}  // namespace

std::optional<std::vector<TDrmMemoryRegion>> DecodeDrmMemoryRegions(TDrmMemoryQuery kind, const uint8_t* data,
                                                                    std::size_t size)
{
    // i915: num_regions, rsvd[3], then 88-byte regions {class, instance,
    // rsvd0, probed_size, unallocated_size, rsvd1[8]}.
    // xe: num_mem_regions, pad, then 88-byte regions {mem_class, instance,
    // min_page_size, total_size, used, cpu_visible_size, cpu_visible_used,
    // reserved[6]}.
    const std::size_t header = kind == TDrmMemoryQuery::I915 ? 16 : 8;
    constexpr std::size_t kRegion = 88;
    constexpr std::size_t kSizeAt = 8;  // probed_size and total_size sit at the same place
    if (!data || size < header)
        return std::nullopt;
    const uint32_t count = U32(data);
    if (count > (size - header) / kRegion)
        return std::nullopt;
    std::vector<TDrmMemoryRegion> out;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = data + header + std::size_t(i) * kRegion;
        TDrmMemoryRegion m;
        m.Class = U16(r);
        m.Instance = U16(r + 2);
        m.Size = U64(r + kSizeAt);
        if (m.Size == ~uint64_t(0))  // "unknown" in i915's words
            m.Size = 0;
        out.push_back(m);
    }
    return out;
}

uint64_t LocalMemoryBytes(const std::vector<TDrmMemoryRegion>& regions)
{
    uint64_t sum = 0;
    for (const auto& r : regions)
        if (r.Class == 1)
            sum += r.Size;
    return sum;
}

const std::vector<std::string>& DriverEngineNames(const std::string& driver)
{
    // The names each driver prints in its fdinfo: amdgpu by hardware IP
    // (decode and encode of both video generations share a name), i915 by
    // user-visible engine class, xe by its short class names, the smaller
    // drivers by their job queues.
    static const std::map<std::string, std::vector<std::string>> tables = {
        {"amdgpu", {"gfx", "compute", "dma", "dec", "enc", "enc_1", "jpeg", "vpe"}},
        {"i915", {"render", "copy", "video", "video-enhance", "compute"}},
        {"xe", {"rcs", "bcs", "vcs", "vecs", "ccs"}},
        {"msm", {"gpu"}},
        {"panfrost", {"fragment", "vertex-tiler"}},
        {"v3d", {"bin", "render", "tfu", "csd", "cache_clean"}},
        {"lima", {"gp", "pp"}},
    };
    static const std::vector<std::string> none;
    const auto it = tables.find(driver);
    return it == tables.end() ? none : it->second;
}

std::vector<std::string> GpuEngineNodes(const std::string& driver, const std::vector<std::string>& listed)
{
    const auto& table = DriverEngineNames(driver);
    std::vector<std::string> out;
    for (const auto& name : table)
        if (listed.empty() || std::find(listed.begin(), listed.end(), name) != listed.end())
            out.push_back(name);
    for (const auto& name : listed)
        if (std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(name);
    return out;
}
