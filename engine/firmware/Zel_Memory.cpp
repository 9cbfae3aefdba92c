/*
 * Takes the system's memory counters from the host's memory source and keeps them in plain fields
 * that the getters and the published property list read. A refresh makes three independent
 * queries, for performance counters, memory status and system information, and a query that
 * succeeds overwrites its own group of fields. RefreshData does not call Clear first, so a caller
 * who wants no leftovers from an earlier read has to clear beforehand.
 */
#include "engine/firmware/Zel_Memory.h"

#include <algorithm>

void TTorvik_Memory::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    platform::MemorySource* memory = Host().memory.get();
    if (memory) {
        try {
            if (const auto p = memory->performanceInformation()) {
                // These counters arrive as page counts and are stored as bytes: 1000 pages of 4096
                // bytes become 4096000.
                FLimitCommitCharge = p->commitLimit * p->pageSize;
                FCurrentCommitCharge = p->commitTotal * p->pageSize;
                FSystemCache = p->systemCache * p->pageSize;
                FPagedPool = p->kernelPaged * p->pageSize;
                FNonPagedPool = p->kernelNonPaged * p->pageSize;
            }
        } catch (...) {
        }
        // Every query has its own try block, so an exception in one leaves the other groups alone
        // and the next query still runs.
        try {
            if (const auto s = memory->memoryStatus()) {
                // The load is a percentage, so a source that reports 103 is stored as 100.
                FMemoryLoad = std::min<uint32_t>(s->memoryLoad, 100);
                FPhysicalTotal = s->totalPhys;
                FPhysicalFree = s->availPhys;
                FPageFileTotal = s->totalPageFile;
                FPageFileFree = s->availPageFile;
                FVirtualTotal = s->totalVirtual;
                FVirtualFree = s->availVirtual;
            }
        } catch (...) {
        }
        try {
            if (const auto i = memory->systemInfo()) {
                FPageSize = i->pageSize;
                FMinAppAddress = i->minAppAddress;
                FMaxAppAddress = i->maxAppAddress;
                FAllocGranularity = i->allocationGranularity;
            }
        } catch (...) {
        }
    }
    // Set even when there is no memory source or the queries gave nothing, so it does not prove
    // that the figures are fresh.
    FDA = true;
}

void TTorvik_Memory::Clear()
{
    FMaxAppAddress = FVirtualTotal = FPageFileFree = FVirtualFree = FPhysicalFree = 0;
    FAllocGranularity = 0;
    FMinAppAddress = 0;
    FMemoryLoad = 0;
    FPhysicalTotal = FPageFileTotal = 0;
    FPageSize = 0;
    FLimitCommitCharge = FPagedPool = FNonPagedPool = FSystemCache = FCurrentCommitCharge = 0;
}

std::vector<TPublishedProperty> TTorvik_Memory::PublishedProperties() const
{
    auto list = TTorvik_Component::PublishedProperties();
    // The lambdas below capture this and read the field at the moment they are called. A list
    // taken before a refresh therefore yields the newer values, and it must not be used after the
    // object is gone.
    const auto num = [](uint64_t v) { return std::optional<std::string>(std::to_string(v)); };
    list.insert(list.end(), {
                                {"MaxAppAddress", [this, num] { return num(FMaxAppAddress); }},
                                {"VirtualTotal", [this, num] { return num(FVirtualTotal); }},
                                {"PageFileFree", [this, num] { return num(FPageFileFree); }},
                                {"VirtualFree", [this, num] { return num(FVirtualFree); }},
                                {"PhysicalFree", [this, num] { return num(FPhysicalFree); }},
                                {"AllocGranularity", [this, num] { return num(FAllocGranularity); }},
                                {"MinAppAddress", [this, num] { return num(FMinAppAddress); }},
                                {"MemoryLoad", [this, num] { return num(FMemoryLoad); }},
                                {"PhysicalTotal", [this, num] { return num(FPhysicalTotal); }},
                                {"PageFileTotal", [this, num] { return num(FPageFileTotal); }},
                                {"PageSize", [this, num] { return num(FPageSize); }},
                                {"LimitCommitCharge", [this, num] { return num(FLimitCommitCharge); }},
                                {"PagedPool", [this, num] { return num(FPagedPool); }},
                                {"NonPagedPool", [this, num] { return num(FNonPagedPool); }},
                                {"SystemCache", [this, num] { return num(FSystemCache); }},
                                {"CurrentCommitCharge", [this, num] { return num(FCurrentCommitCharge); }},
                            });
    return list;
}
