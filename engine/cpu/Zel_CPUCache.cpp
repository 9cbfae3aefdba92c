// Caches of the processor: the leaf-2 descriptor table, the deterministic
// leaf 4, the size fields of the extended leaves and the operating system's
// cache records.

#include <fmt/printf.h>

#include "engine/cpu/Zel_CPU.h"

using enum TCacheAssociativity;

namespace {

// One byte can stand for different things under different kinds, so lookups go by kind and byte
// together: $70 has a unified TLB row and a trace cache row, $49 an L2 row and an L3 row. The TLB
// kinds describe translation buffers, and DecodeCaches asks for none of them.
enum TDescriptorKind : int { dkCodeTLB, dkDataTLB, dkUnifiedTLB, dkL1Code, dkL1Data, dkL1Unified, dkL2, dkL3, dkTrace };

// One meaning of one descriptor byte. Size and LineSize change their unit with Kind, so neither
// can be read without looking at Kind first.
struct TDescriptorRow {
    uint8_t Descriptor;
    TDescriptorKind Kind;
    TCacheAssociativity Associativity;
    uint32_t Size;      // KB; page size in KB for TLBs (0: all); K micro-operations for trace
    uint32_t LineSize;  // bytes; entries for TLBs
    const char* Text;
};

// In scan order: a later matching row of the same kind wins.
constexpr TDescriptorRow kDescriptors[] = {
    {0x01, dkCodeTLB, ca4Way, 4, 32, "Code TLB, 4 KB pages, 4 ways, 32 entries"},
    {0x02, dkCodeTLB, caFull, 4096, 2, "Code TLB, 4 MB pages, fully associative, 2 entries"},
    {0x0B, dkCodeTLB, ca4Way, 4096, 4, "Code TLB, 4 MB pages, 4 ways, 4 entries"},
    {0x50, dkCodeTLB, caNone, 0, 64, "Code TLB, all page sizes, 64 entries"},
    {0x51, dkCodeTLB, caNone, 0, 128, "Code TLB, all page sizes, 128 entries"},
    {0x52, dkCodeTLB, caNone, 0, 512, "Code TLB, all page sizes, 512 entries"},
    {0x90, dkCodeTLB, caFull, 4096, 64, "Code TLB, 4 MB pages, fully associative, 64 entries"},
    {0xB0, dkCodeTLB, ca4Way, 4, 128, "Code TLB, 4 KB pages, 4 ways, 128 entries"},
    {0xB1, dkCodeTLB, ca4Way, 4096, 4, "Code TLB, 4 MB pages, 4 ways, 4 entries"},
    {0xB2, dkCodeTLB, ca4Way, 4096, 64, "Code TLB, 4 MB pages, 4 ways, 64 entries"},
    {0x03, dkDataTLB, ca4Way, 4, 64, "Data TLB, 4 KB pages, 4 ways, 64 entries"},
    {0x04, dkDataTLB, ca4Way, 4096, 8, "Data TLB, 4 MB pages, 4 ways, 8 entries"},
    {0x05, dkDataTLB, ca4Way, 4096, 32, "Data TLB, 4 MB pages, 4 ways, 32 entries"},
    {0x56, dkDataTLB, ca4Way, 4096, 16, "Data TLB, 4 MB pages, 4 ways, 16 entries"},
    {0x57, dkDataTLB, ca4Way, 4096, 16, "Data TLB, 4 MB pages, 4 ways, 16 entries"},
    {0x5B, dkDataTLB, caNone, 0, 64, "Data TLB, all page sizes, 64 entries"},
    {0x5C, dkDataTLB, caNone, 0, 128, "Data TLB, all page sizes, 128 entries"},
    {0x5D, dkDataTLB, caNone, 0, 256, "Data TLB, all page sizes, 256 entries"},
    {0x96, dkDataTLB, caFull, 4, 32, "Data TLB, 4 KB pages, fully associative, 32 entries"},
    {0x9B, dkDataTLB, caFull, 4, 96, "Data TLB, 4 KB pages, fully associative, 96 entries"},
    {0xB3, dkDataTLB, ca4Way, 4, 128, "Data TLB, 4 KB pages, 4 ways, 128 entries"},
    {0xB4, dkDataTLB, ca4Way, 4, 256, "Data TLB, 4 KB pages, 4 ways, 256 entries"},
    {0xBA, dkDataTLB, ca4Way, 4, 64, "Data TLB, 4 KB pages, 4 ways, 64 entries"},
    {0xC0, dkDataTLB, ca4Way, 4096, 8, "Data TLB, 4 MB pages, 4 ways, 8 entries"},
    {0xCA, dkDataTLB, ca4Way, 4096, 512, "Data TLB, 4 MB pages, 4 ways, 512 entries"},
    {0x70, dkUnifiedTLB, ca4Way, 4, 32, "Unified TLB, 4 KB pages, 4 ways, 32 entries"},
    {0x80, dkUnifiedTLB, ca4Way, 16, 32, "Unified TLB, 16 KB pages, 4 ways, 32 entries"},
    {0x06, dkL1Code, ca4Way, 8, 32, "Code L1 Cache, 8 KB, 4 ways, 32 byte lines"},
    {0x08, dkL1Code, ca4Way, 16, 32, "Code L1 Cache, 16K, 4 ways, 32b lines"},
    {0x15, dkL1Code, ca4Way, 16, 32, "Code L1 Cache, 16 KB, 4 ways, 32 byte lines"},
    {0x30, dkL1Code, ca8Way, 32, 64, "Code L1 Cache, 32 KB, 8 ways, 64 byte lines"},
    {0x77, dkL1Code, ca4Way, 16, 64, "Code L1 Cache, 16 KB, 4 ways, 64 byte lines"},
    {0x0A, dkL1Data, ca2Way, 8, 32, "Data L1 Cache, 8 KB, 2 ways, 32 byte lines"},
    {0x0C, dkL1Data, ca4Way, 16, 32, "Data L1 Cache, 16 KB, 4 ways, 32 byte lines"},
    {0x10, dkL1Data, ca4Way, 16, 32, "Data L1 Cache, 16 KB, 4 ways, 32 byte lines"},
    {0x2C, dkL1Data, ca8Way, 32, 64, "Data L1 Cache, 32 KB, 8 ways, 64 byte lines"},
    {0x60, dkL1Data, ca8Way, 16, 64, "Data L1 Cache, 16 KB, 8 ways, 64 byte lines"},
    {0x66, dkL1Data, ca4Way, 8, 64, "Data L1 Cache, 8 KB, 4 ways, 64 byte lines"},
    {0x67, dkL1Data, ca4Way, 16, 64, "Data L1 Cache, 16 KB, 4 ways, 64 byte lines"},
    {0x68, dkL1Data, ca4Way, 32, 64, "Data L1 Cache, 32 KB, 4 ways, 64 byte lines"},
    {0x96, dkL1Data, caFull, 4, 32, "Data L1 Cache, 4 KB, fully associative, 32 byte lines"},
    {0x1A, dkL2, ca6Way, 96, 64, "Unified L2 Cache, 96 KB, 6 ways, 64 byte lines"},
    {0x39, dkL2, ca4Way, 128, 64, "Unified L2 Cache, 128 KB, 4 ways, 64 byte lines"},
    {0x3A, dkL2, ca6Way, 192, 64, "Unified L2 Cache, 192 KB, 6 ways, 64 byte lines"},
    {0x3B, dkL2, ca2Way, 128, 64, "Unified L2 Cache, 128 KB, 2 ways, 64 byte lines"},
    {0x3C, dkL2, ca4Way, 256, 64, "Unified L2 Cache, 256 KB, 4 ways, 64 byte lines"},
    {0x3D, dkL2, ca6Way, 384, 64, "Unified L2 Cache, 384 KB, 6 ways, 64 byte lines"},
    {0x3E, dkL2, ca4Way, 512, 64, "Unified L2 Cache, 512 KB, 4 ways, 64 byte lines"},
    {0x41, dkL2, ca4Way, 128, 32, "Unified L2 Cache, 128 KB, 4 ways, 32 byte lines"},
    {0x42, dkL2, ca4Way, 256, 32, "Unified L2 Cache, 256 KB, 4 ways, 32 byte lines"},
    {0x43, dkL2, ca4Way, 512, 32, "Unified L2 Cache, 512 KB, 4 ways, 32 byte lines"},
    {0x44, dkL2, ca4Way, 1024, 32, "Unified L2 Cache, 1024 KB, 4 ways, 32 byte lines"},
    {0x45, dkL2, ca4Way, 2048, 32, "Unified L2 Cache, 2048 KB, 4 ways, 32 byte lines"},
    {0x49, dkL2, ca16Way, 4096, 64, "Unified L2 Cache, 4096 KB, 16 ways, 64 byte lines"},
    {0x78, dkL2, ca4Way, 1024, 64, "Unified L2 Cache, 1024 KB, 4 ways, 64 byte lines"},
    {0x79, dkL2, ca8Way, 128, 64, "Unified L2 Cache, 128 KB, 8 ways, 64 byte lines"},
    {0x7A, dkL2, ca8Way, 256, 64, "Unified L2 Cache, 256 KB, 8 ways, 64 byte lines"},
    {0x7B, dkL2, ca8Way, 512, 64, "Unified L2 Cache, 512 KB, 8 ways, 64 byte lines"},
    {0x7C, dkL2, ca8Way, 1024, 64, "Unified L2 Cache, 1024 KB, 8 ways, 64 byte lines"},
    {0x7D, dkL2, ca8Way, 2048, 64, "Unified L2 Cache, 2048 KB, 8 ways, 64 byte lines"},
    {0x7E, dkL2, ca8Way, 1024, 128, "Unified L2 Cache, 1024 KB, 8 ways, 128 byte lines"},
    {0x7F, dkL2, ca2Way, 512, 64, "Unified L2 Cache, 512 KB, 2 ways, 64 byte lines"},
    {0x81, dkL2, ca8Way, 128, 32, "Unified L2 Cache, 128 KB, 8 ways, 32 byte lines"},
    {0x82, dkL2, ca8Way, 256, 32, "Unified L2 Cache, 256 KB, 8 ways, 32 byte lines"},
    {0x83, dkL2, ca8Way, 512, 32, "Unified L2 Cache, 512 KB, 8 ways, 32 byte lines"},
    {0x84, dkL2, ca8Way, 1024, 32, "Unified L2 Cache, 1024 KB, 8 ways, 32 byte lines"},
    {0x85, dkL2, ca8Way, 2048, 32, "Unified L2 Cache, 2048 KB, 8 ways, 32 byte lines"},
    {0x86, dkL2, ca4Way, 512, 64, "Unified L2 Cache, 512 KB, 4 ways, 64 byte lines"},
    {0x87, dkL2, ca8Way, 1024, 64, "Unified L2 Cache, 1024 KB, 8 ways, 64 byte lines"},
    {0x9B, dkL2, caFull, 4096, 96, "Unified L2 Cache, 4096 KB, fully associative, 96 byte lines"},
    {0x22, dkL3, ca4Way, 512, 64, "Unified L3 Cache, 512 KB, 4 ways, 64 byte lines"},
    {0x23, dkL3, ca8Way, 1024, 64, "Unified L3 Cache, 1024 KB, 8 ways, 64 byte lines"},
    {0x25, dkL3, ca8Way, 2048, 64, "Unified L3 Cache, 2048 KB, 8 ways, 64 byte lines"},
    {0x29, dkL3, ca8Way, 4096, 64, "Unified L3 Cache, 4096 KB, 8 ways, 64 byte lines"},
    {0x46, dkL3, ca4Way, 4096, 64, "Unified L3 Cache, 4096 KB, 4 ways, 64 byte lines"},
    {0x47, dkL3, ca8Way, 8192, 64, "Unified L3 Cache, 8192 KB, 8 ways, 64 byte lines"},
    {0x49, dkL3, ca16Way, 4096, 64, "Unified L3 Cache, 4096 KB, 16 ways, 64 byte lines"},
    {0x4A, dkL3, ca12Way, 6144, 64, "Unified L3 Cache, 6144 KB, 12 ways, 64 byte lines"},
    {0x4B, dkL3, ca16Way, 8192, 64, "Unified L3 Cache, 8192 KB, 16 ways, 64 byte lines"},
    {0x4C, dkL3, ca12Way, 12288, 64, "Unified L3 Cache, 12288 KB, 12 ways, 64 byte lines"},
    {0x4D, dkL3, ca16Way, 16384, 64, "Unified L3 Cache, 16384 KB, 16 ways, 64 byte lines"},
    {0x88, dkL3, ca4Way, 2048, 64, "Unified L3 Cache, 2048 KB, 4 ways, 64 byte lines"},
    {0x89, dkL3, ca4Way, 4096, 64, "Unified L3 Cache, 4096 KB, 4 ways, 64 byte lines"},
    {0x8A, dkL3, ca4Way, 8192, 64, "Unified L3 Cache, 8192 KB, 4 ways, 64 byte lines"},
    {0x8D, dkL3, ca12Way, 3096, 128, "Unified L3 Cache, 3096 KB, 12 ways, 128 byte lines"},
    {0xD0, dkL3, ca4Way, 512, 64, "Unified L3 Cache, 512 KB, 4 ways, 64 byte lines"},
    {0xD1, dkL3, ca4Way, 1024, 64, "Unified L3 Cache, 1024 KB, 4 ways, 64 byte lines"},
    {0xD2, dkL3, ca4Way, 2048, 64, "Unified L3 Cache, 2048 KB, 4 ways, 64 byte lines"},
    {0xD6, dkL3, ca8Way, 1024, 64, "Unified L3 Cache, 1024 KB, 8 ways, 64 byte lines"},
    {0xD7, dkL3, ca8Way, 2048, 64, "Unified L3 Cache, 2048 KB, 8 ways, 64 byte lines"},
    {0xD8, dkL3, ca8Way, 4096, 64, "Unified L3 Cache, 4096 KB, 8 ways, 64 byte lines"},
    {0xDC, dkL3, ca12Way, 1536, 64, "Unified L3 Cache, 1536 KB, 12 ways, 64 byte lines"},
    {0xDD, dkL3, ca12Way, 3072, 64, "Unified L3 Cache, 3072 KB, 12 ways, 64 byte lines"},
    {0xDE, dkL3, ca12Way, 6144, 64, "Unified L3 Cache, 6144 KB, 12 ways, 64 byte lines"},
    {0xE2, dkL3, ca16Way, 2048, 64, "Unified L3 Cache, 2048 KB, 16 ways, 64 byte lines"},
    {0xE3, dkL3, ca16Way, 4096, 64, "Unified L3 Cache, 4096 KB, 16 ways, 64 byte lines"},
    {0xE4, dkL3, ca16Way, 8192, 64, "Unified L3 Cache, 8192 KB, 16 ways, 64 byte lines"},
    {0xEA, dkL3, ca24way, 12288, 64, "Unified L3 Cache, 12288 KB, 24 ways, 64 byte lines"},
    {0xEB, dkL3, ca24way, 18432, 64, "Unified L3 Cache, 18432 KB, 24 ways, 64 byte lines"},
    {0xEC, dkL3, ca24way, 24576, 64, "Unified L3 Cache, 24576 KB, 24 ways, 64 byte lines"},
    {0x70, dkTrace, ca8Way, 12, 0, "Trace Cache, 12K uops, 8 ways"},
    {0x71, dkTrace, ca8Way, 16, 0, "Trace Cache, 16K uops, 8 ways"},
    {0x72, dkTrace, ca8Way, 32, 0, "Trace Cache, 32K uops, 8 ways"},
    {0x73, dkTrace, ca8Way, 64, 0, "Trace Cache, 64K uops, 8 ways"},
};
// Adding or removing a row stops the build until this count is changed along with it.
static_assert(sizeof kDescriptors / sizeof kDescriptors[0] == 104, "the descriptor table has 104 rows");

// Indexed by the numeric value of TCacheAssociativity, so the order must follow that enum and not
// the way count; this is why 6-way and 24-way stand after Full.
constexpr const char* kAssociativityNames[] = {"None", "Direct", "2-way", "4-way", "8-way",
                                               "12-way", "16-way", "Full", "6-way", "24-way"};

// Indexes of the working array in DecodeCaches. kSlotCount gives that array its length and has to
// stay last.
enum TSlot : int { slL1Code, slL1Data, slL1Unified, slL2, slL3, slTrace, kSlotCount };

// Size zero marks a slot that no source has filled yet, and DecodeCaches relies on it to decide
// whether a fallback may write there. Sizes are whole KB, so a cache below 1 KB also counts as
// empty.
bool SlotEmpty(const TCacheDetails& d) { return d.Size == 0; }

// The way count of the level-1 size fields (leaf $80000005: the count
// itself, $FF fully associative).
TCacheAssociativity Level1Associativity(uint32_t ways)
{
    // A count of 1 has to be caught here because AssociativityFromWays has no case for it and
    // would answer caNone. A count of 0 does end as caNone.
    return ways == 0xFF ? caFull : ways == 1 ? caDirect : AssociativityFromWays(static_cast<int>(ways));
}

// The encoded associativity of the level-2 size field (leaf $80000006 ECX
// bits 12-15).
TCacheAssociativity Level2Associativity(uint32_t code)
{
    // The code is not a way count: $6 means 8 ways and $8 means 16. Codes without a case, 0 among
    // them, come out as caNone and are shown as "None".
    switch (code) {
    case 0x1: return caDirect;
    case 0x2: return ca2Way;
    case 0x4: return ca4Way;
    case 0x6: return ca8Way;
    case 0x8: return ca16Way;
    case 0xF: return caFull;
    default: return caNone;
    }
}

// Slots are compared as whole integers, so a value outside 0 to 255 can never match. Zero bytes
// are harmless as well, since no table row has descriptor 0.
bool SlotsHold(const TCacheDescriptors& slots, uint8_t descriptor)
{
    for (int32_t v : slots)
        if (v == descriptor)
            return true;
    return false;
}

// Fills `slot` from every row of `kind` whose descriptor is present; the last
// match wins. `include49` says whether descriptor $49 counts for this kind.
void MatchDescriptors(TCacheDetails& slot, const TCacheDescriptors& slots, TDescriptorKind kind, uint32_t level,
                      bool include49 = true)
{
    // Stored before the scan, so the slot carries the raw descriptor list even when no row matches
    // and Size stays as it was.
    slot.Descriptors = slots;
    for (const auto& row : kDescriptors) {
        if (row.Kind != kind || !SlotsHold(slots, row.Descriptor))
            continue;
        // $49 is listed both as an L2 and as an L3 cache. The caller settles which one applies to
        // this processor; without the test the same 4096 KB could be reported at both levels.
        if (row.Descriptor == 0x49 && !include49)
            continue;
        // Each match overwrites the previous one and nothing is added up: with $7A (256 KB) and
        // $7D (2048 KB) both present, the L2 slot ends at 2048 KB. Ways is left alone, as the
        // table gives the way count only through Associativity.
        slot.Associativity = row.Associativity;
        slot.LineSize = row.LineSize;
        slot.Size = row.Size;
        // Typ holds the descriptor byte here, whereas DecodeDeterministicCache stores the cache
        // type (1 data, 2 code, 3 unified) in the same field. Code that reads Typ has to know
        // which source filled the slot.
        slot.Typ = row.Descriptor;
        slot.Desc = row.Text;
        slot.Level = level;
    }
}

}  // namespace

const char* CacheAssociativityName(TCacheAssociativity a)
{
    // Values outside the name table fall back to "None" instead of reading past its end. The bound
    // 10 is the length of that table and must grow with it.
    const int i = static_cast<int>(a);
    return i >= 0 && i < 10 ? kAssociativityNames[i] : kAssociativityNames[0];
}

TCacheAssociativity AssociativityFromWays(int ways)
{
    // Only counts that have their own enum value are translated; others, such as 3 or 20, give
    // caNone. 255 is not a count but the mark for fully associative.
    switch (ways) {
    case 2: return ca2Way;
    case 4: return ca4Way;
    case 6: return ca6Way;
    case 8: return ca8Way;
    case 12: return ca12Way;
    case 16: return ca16Way;
    case 24: return ca24way;
    case 255: return caFull;
    default: return caNone;
    }
}

// Turns one subleaf of leaf 4 into cache details. The caller must already have ruled out type 0,
// which means no cache, because the text below would call it "Unified".
TCacheDetails DecodeDeterministicCache(const TCPUIDResult& r, uint32_t logicalPerCore, uint32_t maxCorePerPackage)
{
    TCacheDetails d;
    const uint32_t eax = static_cast<uint32_t>(r.EAX), ebx = static_cast<uint32_t>(r.EBX),
                   ecx = static_cast<uint32_t>(r.ECX);
    d.Typ = static_cast<uint8_t>(eax & 0x1F);
    d.Level = (eax >> 5) & 0x7;
    // Line size, partitions, ways and sets are stored as the value minus one, hence the + 1 on
    // each: a field of 63 is a 64-byte line.
    d.LineSize = (ebx & 0xFFF) + 1;
    d.Partitions = ((ebx >> 12) & 0x3FF) + 1;
    d.Ways = ((ebx >> 22) & 0x3FF) + 1;
    // ECX holds the number of sets minus one. With 64-byte lines, 8 ways, 1 partition and ECX = 63
    // this gives 64 * 8 * 1 * 64 = 32768 bytes, and the shift makes it 32 KB. Widening the first
    // factor keeps the whole product in 64 bits.
    const uint64_t bytes = uint64_t(d.LineSize) * d.Ways * d.Partitions * (uint64_t(ecx) + 1);
    d.Size = static_cast<uint32_t>(bytes >> 10);
    d.Shared = ((eax >> 14) & 0xFFF) + 1;
    // The lower bound comes first, then the upper one. With 2 logical processors per core and a
    // maximum of 4, a field of 0 gives 1 and is raised to 2, while a field of 7 gives 8, exceeds
    // the maximum and falls back to 1, not to 4.
    if (d.Shared < logicalPerCore)
        d.Shared = logicalPerCore;
    if (d.Shared > maxCorePerPackage)
        d.Shared = 1;
    // The exact way count goes into Ways and the text, so the enum stays at caNone for caches from
    // leaf 4. Display code should take the count from Ways here.
    d.Associativity = caNone;
    const char* kind = d.Typ == 1 ? "Data" : d.Typ == 2 ? "Code" : "Unified";
    d.Desc = fmt::sprintf("L%d %s %d KB, %d-way set associative, %d-byte line size", d.Level, kind, d.Size, d.Ways,
                          d.LineSize);
    return d;
}

void TCPUCache::Clear()
{
    FLevel1.Clear();
    FLevel2.Clear();
    FLevel3.Clear();
    FTrace.Clear();
}

// All six parameters have the same type, so swapped arguments would compile unnoticed. The order
// is code, data, unified, L2, L3, trace, the same as in TSlot.
void TCPUCache::SetContent(const TCacheDetails& l1Code, const TCacheDetails& l1Data, const TCacheDetails& l1Unified,
                           const TCacheDetails& l2, const TCacheDetails& l3, const TCacheDetails& trace)
{
    FLevel1.Code().SetContent(l1Code);
    FLevel1.Data().SetContent(l1Data);
    FLevel1.Unified().SetContent(l1Unified);
    FLevel2.SetContent(l2);
    FLevel3.SetContent(l3);
    FTrace.SetContent(trace);
}

// Books one cache record of the operating system under the matching cache. It is called once per
// record: size, line size and ways are replaced each time, while Shared counts the records.
void TCPUCache::AddData(int type, int level, int ways, int lineSize, uint32_t sizeKB)
{
    TCPUCacheDetails* target = nullptr;
    const char* format = nullptr;
    // Tested before the level, so a trace record reaches FTrace whatever level it reports, and its
    // level is then set to 1.
    if (type == 3) {
        target = &FTrace;
        format = "Trace %d KB, %s";
        level = 1;
    } else if (level == 1 && type == 0) {
        target = &FLevel1.Unified();
        format = "Unified L1 %d KB, %s";
    } else if (level == 1 && type == 1) {
        target = &FLevel1.Code();
        format = "Code L1 %d KB, %s";
    } else if (level == 1 && type == 2) {
        target = &FLevel1.Data();
        format = "Data L1 %d KB, %s";
    } else if (level == 2) {
        target = &FLevel2;
        format = "Unified L2 %d KB, %s";
    } else if (level == 3) {
        target = &FLevel3;
        format = "Unified L3 %d KB, %s";
    }
    // Records that fit no branch, such as a level 4 cache, are dropped here without touching any
    // data.
    if (!target)
        return;
    TCacheDetails& d = target->Details();
    d.Typ = 1;
    // Counts on from the value already present, so a second run over the same records without a
    // reset would double it. DivideShared later turns the total into a figure per package.
    d.Shared += 1;
    d.Level = static_cast<uint32_t>(level);
    d.Size = sizeKB;
    d.LineSize = static_cast<uint32_t>(lineSize);
    d.Associativity = AssociativityFromWays(ways);
    // Fully associative caches (255) get 0 ways, as in the level-1 size fields of DecodeCaches;
    // Associativity alone tells them apart.
    d.Ways = ways > 0 && ways != 255 ? static_cast<uint32_t>(ways) : 0;
    d.Desc = fmt::sprintf(format, sizeKB, CacheAssociativityName(d.Associativity));
}

// Meant to run once, after the last AddData, since each further call divides again. The division
// drops the remainder: 8 records on 2 packages give 4, but 1 record on 2 packages gives 0. A
// package count of 0 leaves the counts unchanged.
void TCPUCache::DivideShared(uint32_t packages)
{
    if (packages == 0)
        return;
    for (TCPUCacheDetails* c : {&FTrace, &FLevel1.Data(), &FLevel1.Code(), &FLevel1.Unified(), &FLevel2, &FLevel3})
        c->Details().Shared /= packages;
}

// Splits the four registers of a leaf into 16 descriptor bytes. A register with bit 31 set is
// skipped, and its four slots keep what they held before the call.
void TTorvik_CPU::ReadDescriptors(uint32_t leaf, TCacheDescriptors& slots) const
{
    TCPUIDResult r = ExecuteCPUID(FIndex, leaf);
    // Intel's leaf 2 is read twice; the second answer is the one used.
    if (FVendor == cvIntel)
        r = ExecuteCPUID(FIndex, leaf);
    const uint64_t regs[4] = {r.EAX, r.EBX, r.ECX, r.EDX};
    for (int i = 0; i < 4; ++i) {
        const uint32_t v = static_cast<uint32_t>(regs[i]);
        if (v & 0x80000000u)
            continue;  // no descriptors in this register
        // The lowest byte goes first and each register owns four fixed slots: EDX = $2C043049
        // fills slots 12 to 15 with $49, $30, $04 and $2C.
        for (int b = 0; b < 4; ++b)
            slots[static_cast<std::size_t>(4 * i + b)] = static_cast<int32_t>((v >> (8 * b)) & 0xFF);
    }
}

// Collects the caches from the most exact source to the least: leaf 4 first, then either the size
// fields or the descriptors, depending on the vendor's style. A fallback writes only to slots that
// are still empty, so leaf 4 always wins. The finished set is handed to FCPUCache in one step.
void TTorvik_CPU::DecodeCaches()
{
    TCacheDetails slots[kSlotCount];
    // Neither fallback sets Shared, so caches found that way keep this value of 1.
    for (auto& s : slots)
        s.Shared = 1;

    // Leaf 4 describes one cache per subleaf and ends its list with type 0. The limit of ten ends
    // the loop on a processor that never reports that type.
    for (uint32_t sub = 0; sub <= 9; ++sub) {
        const TCPUIDResult r = ExecuteCPUID(FIndex, 4, sub);
        if ((r.EAX & 0x1F) == 0)
            break;
        const TCacheDetails d = DecodeDeterministicCache(r, FLPC, FMCPP);
        if (d.Level == 1 && d.Typ == 1)
            slots[slL1Data] = d;
        else if (d.Level == 1 && d.Typ == 2)
            slots[slL1Code] = d;
        else if (d.Level == 1 && d.Typ == 3)
            slots[slL1Unified] = d;
        else if (d.Level == 2)
            slots[slL2] = d;
        else if (d.Level == 3)
            slots[slL3] = d;
    }

    const TCacheInfoStyle style = kCpuVendors[FVendor].CacheStyle;
    const bool intel = FVendor == cvIntel;
    // Size-field processors give sizes directly in the extended leaves; the other styles go
    // through the descriptor table.
    if (style == cisSizeFields) {
        const TCPUIDResult r = ExecuteCPUID(FIndex, 0x80000005);
        // The register packs size in KB, way count and line size into bits 24-31, 16-23 and 0-7.
        // $40020040 reads as 64 KB, 2-way, 64-byte lines.
        auto level1 = [](TCacheDetails& d, uint32_t reg, uint8_t typ, const char* format) {
            d.Size = (reg >> 24) & 0xFF;
            d.LineSize = reg & 0xFF;
            d.Typ = typ;
            d.Level = 1;
            d.Ways = (reg >> 16) & 0xFF;
            d.Associativity = Level1Associativity(d.Ways);
            if (d.Ways == 0xFF)
                d.Ways = 0;
            d.Desc = fmt::sprintf(format, d.Size, CacheAssociativityName(d.Associativity), d.LineSize);
        };
        if (SlotEmpty(slots[slL1Code]))
            level1(slots[slL1Code], static_cast<uint32_t>(r.EDX), 2, "L1 Code %d KB, %s, %d-byte line size");
        if (SlotEmpty(slots[slL1Data]))
            level1(slots[slL1Data], static_cast<uint32_t>(r.ECX), 1, "L1 Data %d KB, %s, %d-byte line size");
    } else {
        // Intel's descriptors come from leaf 2, those of other vendors from the extended leaf. One
        // read serves all three level-1 slots.
        ReadDescriptors(intel ? 2 : 0x80000005, FCacheDescriptors);
        if (SlotEmpty(slots[slL1Code]))
            MatchDescriptors(slots[slL1Code], FCacheDescriptors, dkL1Code, 1);
        if (SlotEmpty(slots[slL1Data]))
            MatchDescriptors(slots[slL1Data], FCacheDescriptors, dkL1Data, 1);
        if (SlotEmpty(slots[slL1Unified]))
            MatchDescriptors(slots[slL1Unified], FCacheDescriptors, dkL1Unified, 1);
    }

    if (SlotEmpty(slots[slL2])) {
        TCacheDetails& d = slots[slL2];
        if (style == cisSizeFields) {
            const uint32_t ecx = static_cast<uint32_t>(ExecuteCPUID(FIndex, 0x80000006).ECX);
            // IDT has an 8-bit size in the top byte, the others a 16-bit size in the upper half.
            // For the latter, ECX = $02006140 gives $0200 = 512 KB, code 6 = 8-way and $40 =
            // 64-byte lines.
            d.Size = FVendor == cvIDT ? (ecx >> 24) & 0xFF : (ecx >> 16) & 0xFFFF;
            d.LineSize = ecx & 0xFF;
            d.Typ = 3;
            d.Level = 2;
            d.Associativity = FVendor == cvAmd && FFamily == 6 ? ca16Way : Level2Associativity((ecx >> 12) & 0xF);
            d.Desc = fmt::sprintf("L2 Unified %d KB, %s, %d-byte line size", d.Size,
                                  CacheAssociativityName(d.Associativity), d.LineSize);
        } else {
            ReadDescriptors(intel ? 2 : 0x80000006, FCacheDescriptors);
            // $49 counts as L2 only for the ibDuoCore brand, and below as L3 only for ibP4. With
            // any other brand it is ignored at both levels.
            MatchDescriptors(d, FCacheDescriptors, dkL2, 2, HasIntelBrand(FIntelBrand, ibDuoCore));
        }
    }
    // With the size-field style there is no fallback for these two slots, so an L3 cache is known
    // there only if leaf 4 reported it.
    if (style == cisDescriptors) {
        if (SlotEmpty(slots[slL3])) {
            ReadDescriptors(intel ? 2 : 0x80000006, FCacheDescriptors);
            MatchDescriptors(slots[slL3], FCacheDescriptors, dkL3, 3, HasIntelBrand(FIntelBrand, ibP4));
        }
        if (SlotEmpty(slots[slTrace])) {
            ReadDescriptors(intel ? 2 : 0x80000006, FCacheDescriptors);
            MatchDescriptors(slots[slTrace], FCacheDescriptors, dkTrace, 1);
        }
    }
    FCPUCache.SetContent(slots[slL1Code], slots[slL1Data], slots[slL1Unified], slots[slL2], slots[slL3],
                         slots[slTrace]);
}
