/*
 * Holds a snapshot of the system's memory figures, filled by RefreshData and then served by
 * getters that return the stored fields without querying anything. The figures are zero until a
 * refresh has read them, and Clear restores that state. A zero can therefore mean either a real
 * zero or a value that was not read.
 */
#pragma once
// The operating system's memory counters: load, physical memory, commit,
// caches and pools, address space.

#include <cstdint>

#include "engine/core/Zel_Common.h"

class TTorvik_Memory : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    // Values whose source is unavailable keep what they held.
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    // Resets the figures declared in this class and does not call the base class's Clear.
    void Clear() override;

    uint64_t MaxAppAddress() const { return FMaxAppAddress; }
    uint64_t VirtualTotal() const { return FVirtualTotal; }
    uint64_t PageFileFree() const { return FPageFileFree; }
    uint64_t VirtualFree() const { return FVirtualFree; }
    uint64_t PhysicalFree() const { return FPhysicalFree; }
    uint32_t AllocGranularity() const { return FAllocGranularity; }
    uint64_t MinAppAddress() const { return FMinAppAddress; }
    uint32_t MemoryLoad() const { return FMemoryLoad; }  // percent
    uint64_t PhysicalTotal() const { return FPhysicalTotal; }
    uint64_t PageFileTotal() const { return FPageFileTotal; }
    uint32_t PageSize() const { return FPageSize; }
    // Commit, pool and cache figures are already in bytes, converted from page counts during the
    // refresh, so callers must not multiply them by PageSize.
    uint64_t LimitCommitCharge() const { return FLimitCommitCharge; }
    uint64_t PagedPool() const { return FPagedPool; }
    uint64_t NonPagedPool() const { return FNonPagedPool; }
    uint64_t SystemCache() const { return FSystemCache; }
    uint64_t CurrentCommitCharge() const { return FCurrentCommitCharge; }
    std::vector<TPublishedProperty> PublishedProperties() const override;

private:
    uint64_t FMaxAppAddress = 0;
    uint64_t FVirtualTotal = 0;
    uint64_t FPageFileFree = 0;
    uint64_t FVirtualFree = 0;
    uint64_t FPhysicalFree = 0;
    uint32_t FAllocGranularity = 0;
    uint64_t FMinAppAddress = 0;
    uint32_t FMemoryLoad = 0;
    uint64_t FPhysicalTotal = 0;
    uint64_t FPageFileTotal = 0;
    uint32_t FPageSize = 0;
    uint64_t FLimitCommitCharge = 0;
    uint64_t FPagedPool = 0;
    uint64_t FNonPagedPool = 0;
    uint64_t FSystemCache = 0;
    uint64_t FCurrentCommitCharge = 0;
};
