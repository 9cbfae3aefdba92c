#pragma once
// The locally unique id of a graphics adapter. Linux has no such id; it is
// made from the adapter's PCI address, so it stays the same across runs and
// recordings: the domain is the high part, bus, device and function the low.

#include <cstdint>

struct TLUID {
    uint32_t LowPart = 0;
    int32_t HighPart = 0;
    bool operator==(const TLUID& o) const { return LowPart == o.LowPart && HighPart == o.HighPart; }
    bool operator!=(const TLUID& o) const { return !(*this == o); }
    uint64_t Value() const { return uint64_t(uint32_t(HighPart)) << 32 | LowPart; }
};

inline TLUID MakeAdapterLUID(int domain, int bus, int device, int function)
{
    TLUID l;
    l.HighPart = static_cast<int32_t>(domain);
    l.LowPart = uint32_t(bus & 0xFF) << 8 | uint32_t(device & 0x1F) << 3 | uint32_t(function & 0x7);
    return l;
}
