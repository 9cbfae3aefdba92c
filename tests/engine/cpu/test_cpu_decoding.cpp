// Decoding rules of the processor component on small built inputs: the cases
// the real dumps do not show.

#include <gtest/gtest.h>

#include <fmt/printf.h>

#include <cstring>

#include "CpuTestSupport.h"
#include "engine/cpu/Zel_CPU.h"
#include "engine/cpu/Zel_CPU_DB.h"

using enum TCacheAssociativity;

namespace {

// One line of a dump. The registers stand in the order EAX, EBX, ECX, EDX, while the vendor text
// runs through EBX, EDX, ECX; the leaf 0 rows below therefore give the third part of the text
// before the second.
struct TLeaf {
    uint32_t leaf, subleaf, eax, ebx, ecx, edx;
};

// A one-processor dump in the `cpuid -r` form.
std::string Dump(std::initializer_list<TLeaf> leaves)
{
    std::string s = "CPU 0:\n";
    // Each leaf becomes one line with its numbers padded by zeros, for example "0x00000001 0x00:
    // eax=0x00000695". The leaves keep the order in which the test lists them.
    for (const auto& l : leaves)
        s += fmt::sprintf("   0x%08x 0x%02x: eax=0x%08x ebx=0x%08x ecx=0x%08x edx=0x%08x\n", l.leaf, l.subleaf, l.eax,
                          l.ebx, l.ecx, l.edx);
    return s;
}

// "GenuineIntel" in EBX, EDX, ECX.
constexpr uint32_t kIntelB = 0x756e6547, kIntelD = 0x49656e69, kIntelC = 0x6c65746e;

}  // namespace

// Stepping is bits 0-3, model bits 4-7, family bits 8-11 and type bits 12-13. The extended family
// in bits 20-27 is added when the base family is 15: 0x00A00F11 has family 0xF and extension 0x0A,
// so 15 + 10 = 25. The extended model is left out: 0x000306C3 gives model 12, not 0x3C.
TEST(CpuDecoding, SignatureFamilyModelStepping)
{
    struct {
        uint32_t eax;
        int family, model, stepping, type;
    } rows[] = {
        {0x000906A3, 6, 10, 3, 0},   // base model only; the full model is the system's
        {0x00A00F11, 25, 1, 1, 0},   // 15 + extended family 10
        {0x00000F29, 15, 2, 9, 0},   // family 15 without extension
        {0x000006FD, 6, 15, 13, 0},  // base model 15 stays 15
        {0x000306C3, 6, 12, 3, 0},
        {0x00001633, 6, 3, 3, 1},    // an OverDrive processor
    };
    for (const auto& r : rows) {
        const TCPUSignature s = DecodeSignature(r.eax);
        EXPECT_EQ(s.Family, r.family) << std::hex << r.eax;
        EXPECT_EQ(s.Model, r.model) << std::hex << r.eax;
        EXPECT_EQ(s.Stepping, r.stepping) << std::hex << r.eax;
        EXPECT_EQ(s.CPUType, r.type) << std::hex << r.eax;
    }
}

// Follows one record of leaf 4 through the decoder. The last two arguments are the threads of a
// core and the cores of a package, which limit the sharing count.
TEST(CpuDecoding, DeterministicCacheLeaf)
{
    TCPUIDResult r;
    // Bits 0-4 give type 1 (data), bits 5-7 level 1, and bits 14-25 hold 1, which means shared by
    // 1 + 1 = 2 threads.
    r.EAX = 0x1C004121;
    // These fields hold their value less one: line size 0x3F + 1 = 64, partitions 0 + 1 = 1, ways
    // 7 + 1 = 8.
    r.EBX = 0x01C0003F;
    // 63 + 1 = 64 sets, so the size is 8 ways x 1 partition x 64 bytes x 64 sets = 32768 bytes,
    // reported as 32 KB.
    r.ECX = 0x0000003F;
    TCacheDetails d = DecodeDeterministicCache(r, 2, 8);
    EXPECT_EQ(d.Typ, 1);
    EXPECT_EQ(d.Level, 1u);
    EXPECT_EQ(d.LineSize, 64u);
    EXPECT_EQ(d.Ways, 8u);
    EXPECT_EQ(d.Partitions, 1u);
    EXPECT_EQ(d.Size, 32u);
    EXPECT_EQ(d.Shared, 2u);
    // The way count reaches the caller through Ways and Desc; the enumerated associativity is not
    // set by this decoder.
    EXPECT_EQ(d.Associativity, caNone);
    EXPECT_EQ(d.Desc, "L1 Data 32 KB, 8-way set associative, 64-byte line size");
    // Raised to the threads of a core; reset to 1 beyond the cores of a package.
    r.EAX = 0x1C000121;
    // The sharing field is now 0, which means one thread; the two threads of a core raise it to 2.
    EXPECT_EQ(DecodeDeterministicCache(r, 2, 8).Shared, 2u);
    r.EAX = 0x1C03C163;  // L3 shared by 16
    // The sharing field is 0xF, so 16 threads. That is more than the limit of 8 and falls back to
    // 1; with a limit of 16 in the next line it stands.
    EXPECT_EQ(DecodeDeterministicCache(r, 2, 8).Shared, 1u);
    EXPECT_EQ(DecodeDeterministicCache(r, 2, 16).Shared, 16u);
}

// The second argument chooses whether case is ignored. Without it the 12 characters have to match
// exactly, blanks included.
TEST(CpuDecoding, VendorTable)
{
    EXPECT_EQ(VendorFromSignature("GenuineIntel", false), cvIntel);
    EXPECT_EQ(VendorFromSignature("AuthenticAMD", false), cvAmd);
    EXPECT_EQ(VendorFromSignature("CentaurHauls", false), cvIDT);
    EXPECT_EQ(VendorFromSignature("UMC UMC UMC ", false), cvUMC);
    EXPECT_EQ(VendorFromSignature("SiS SiS SiS ", false), cvSiS);
    EXPECT_EQ(VendorFromSignature("GenuineTMx86", false), cvTransmeta);
    EXPECT_EQ(VendorFromSignature("UMC UMC UMC", false), cvUnknown);  // the blank belongs to it
    EXPECT_EQ(VendorFromSignature("genuineintel", false), cvUnknown);
    EXPECT_EQ(VendorFromSignature("genuineintel", true), cvIntel);
    // A well-formed signature without a row in the table is unknown, not matched to a similar
    // vendor.
    EXPECT_EQ(VendorFromSignature("HygonGenuine", false), cvUnknown);
    EXPECT_STREQ(kCpuVendors[cvAmd].CompanyName, "Advanced Micro Devices");
    // Other code indexes kCpuVendors by vendor value, so the rows have to stand in the order of
    // the enumeration. A row put in the wrong place fails here.
    for (int i = 0; i < kCpuVendorCount; ++i)
        EXPECT_EQ(kCpuVendors[i].Vendor, i);
}

TEST(CpuDecoding, WithoutHyperThreadingAndPaddedBrand)
{
    // Leaf 1 EDX without bit 28; a brand string with blanks in front and
    // zero characters behind.
    auto r = ReplayMachine({{"raw/cpuid.txt",
                             Dump({{0, 0, 0x80000004u & 0xF, kIntelB, kIntelC, kIntelD},
                                   {1, 0, 0x00000695, 0x00000000, 0x00000180, 0xA7E9F9BF},
                                   {0x80000000, 0, 0x80000004, 0, 0, 0},
                                   {0x80000002, 0, 0x20202020, 0x20202020, 0x65746e49, 0x2952286c},
                                   {0x80000003, 0, 0x6e655020, 0x6d756974, 0x20295228, 0x00002020},
                                   {0x80000004, 0, 0, 0, 0, 0}})}});
    const TTorvik_CPU& c = *r->cpu;
    EXPECT_EQ(c.Vendor(), cvIntel);
    // With bit 28 of EDX clear, the APIC fields of EBX are not used: both the APIC id and the
    // physical id read 255, and the logical id 0.
    EXPECT_EQ(c.APICID(), 255);
    EXPECT_EQ(c.LogicalID(), 0);
    EXPECT_EQ(c.PhysicalID(), 255);
    // The registers hold the text with the lowest byte first, so 0x65746e49 reads "Inte". The
    // eight blanks in front and the two behind are trimmed, and the zero bytes do not get into the
    // string.
    EXPECT_EQ(c.MarketingName(), "Intel(R) Pentium(R)");
    EXPECT_EQ(c.CPUName(), "Pentium");
    EXPECT_FALSE(c.FDIVBug());
    // The number is leaf 1 EAX, EDX and ECX, in that order, each written as two groups of four
    // hexadecimal digits.
    EXPECT_EQ(c.SerialNumber(), "0000-0695-A7E9-F9BF-0000-0180");
}

TEST(CpuDecoding, SerialNumberAndApicFields)
{
    // RegisterGroups turns one register into two groups, 0x000A0652 into "000A-0652". The replay
    // below has to build the same text from its leaf 1.
    EXPECT_EQ(fmt::sprintf("%s-%s-%s", RegisterGroups(0x000A0652), RegisterGroups(0xBFEBFBFF),
                           RegisterGroups(0x7FFAFBFF)),
              "000A-0652-BFEB-FBFF-7FFA-FBFF");
    // HTT set: APIC id 0x0B with 16 logical per package -> 4 bits.
    auto r = ReplayMachine({{"raw/cpuid.txt", Dump({{0, 0, 1, kIntelB, kIntelC, kIntelD},
                                                     {1, 0, 0x000A0652, 0x0B100800, 0x7FFAFBFF, 0xBFEBFBFF}})}});
    // EBX is 0x0B100800: its top byte is the APIC id 0x0B and the byte below it, 0x10, the 16
    // logical processors. The low four bits of the id are the logical id, 0x0B, and what remains
    // above them is the physical id, 0x0B >> 4 = 0.
    EXPECT_EQ(r->cpu->APICID(), 0x0B);
    EXPECT_EQ(r->cpu->MaxLogicalPerPackage(), 16u);
    EXPECT_EQ(r->cpu->LogicalID(), 0x0B);
    EXPECT_EQ(r->cpu->PhysicalID(), 0);
    EXPECT_EQ(r->cpu->SerialNumber(), "000A-0652-BFEB-FBFF-7FFA-FBFF");
}

TEST(CpuDecoding, UnknownVendorNamedByTheSystem)
{
    // The system's model is decimal: 151 is the 0x97 expected below.
    const std::string cpuinfo = "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 151\n"
                                "model name\t: 12th Gen Intel(R) Core(TM) i7-12700\nstepping\t: 2\n"
                                "microcode\t: 0x2c\n\n";
    // An unknown identification string gives way to the system's vendor.
    auto r = ReplayMachine({{"raw/cpuid.txt", Dump({{0, 0, 1, 0x41414141, 0x41414141, 0x41414141},
                                                     {1, 0, 0x00090672, 0, 0, 0}})},
                            {"proc/cpuinfo", cpuinfo}});
    EXPECT_EQ(r->cpu->Vendor(), cvIntel);
    EXPECT_EQ(r->cpu->ModelEx(), 0x97);
    // Family 6 with model 0x97 finds a row in the code name table, which works here just because
    // the vendor was taken from the system.
    EXPECT_EQ(r->cpu->CodeName(), "Alder Lake S");
    // The revision is passed on as the system writes it, with the "0x" in front.
    EXPECT_EQ(r->cpu->MicroCodeRevision(), "0x2c");
    // An unknown one that the system does not know either stays unknown.
    auto u = ReplayMachine({{"raw/cpuid.txt", Dump({{0, 0, 1, 0x41414141, 0x41414141, 0x41414141}})}});
    EXPECT_EQ(u->cpu->Vendor(), cvUnknown);
}

// No raw dump is given, so the identification comes from the system's processor record alone.
TEST(CpuDecoding, WithoutCpuidTheSystemNamesTheProcessor)
{
    const std::string cpuinfo = "processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 25\nmodel\t\t: 33\n"
                                "model name\t: AMD Ryzen 7 5800X 8-Core Processor\nstepping\t: 0\n\n";
    auto r = ReplayMachine({{"proc/cpuinfo", cpuinfo}, {"sys/devices/system/cpu/online", "0\n"}});
    const TTorvik_CPU& c = *r->cpu;
    EXPECT_FALSE(c.CPUIDSupported());
    EXPECT_EQ(c.Vendor(), cvAmd);
    EXPECT_EQ(c.MarketingName(), "AMD Ryzen 7 5800X 8-Core Processor");
    // The cleaned name drops the company in front and the word "Processor" behind; MarketingName
    // keeps the full text.
    EXPECT_EQ(c.CPUName(), "Ryzen 7 5800X 8-Core");
    EXPECT_EQ(c.ModelEx(), 0x21);
    // One processor is recorded, with no topology beside it, and it counts as one thread on one
    // core. The records give no clock either, so the frequency is 0.
    EXPECT_EQ(c.ThreadCount(), 1u);
    EXPECT_EQ(c.CoreCount(), 1u);
    EXPECT_EQ(c.Frequency(), 0u);
    // The system's records alone are enough for the data to count as available.
    EXPECT_TRUE(c.DataAvailable());
}

// Zero bytes before and after the revision are left out, and the others are written as two-digit
// hexadecimal numbers. Nothing but zeros, or no bytes at all, gives an empty text, and a value
// shorter than eight bytes is accepted.
TEST(CpuDecoding, MicrocodeRevisionBytes)
{
    EXPECT_EQ(MicroCodeRevisionFromBytes({0, 0, 0, 0, 0x2C, 0x01, 0, 0}), "2C, 01");
    EXPECT_EQ(MicroCodeRevisionFromBytes({0, 0, 0, 0, 0, 0, 0, 0}), "");
    EXPECT_EQ(MicroCodeRevisionFromBytes({}), "");
    EXPECT_EQ(MicroCodeRevisionFromBytes({0xAB}), "AB");
}

// The brand index alone does not settle the name; cache sizes and the signature decide between
// candidates. Index 3 is a Xeon with 256 KB of level 2 but a Celeron with 128 KB, index 8 changes
// between stepping 4 and 5, and a level 3 cache adds MP to index 11. The indexes 0 and 99 give the
// empty set.
TEST(CpuDecoding, BrandMapping)
{
    // Joins the brands into one bit set, so a row can expect several at once and their order does
    // not matter.
    auto bits = [](std::initializer_list<TIntelBrand> list) {
        TIntelBrands s = 0;
        for (auto b : list)
            s |= IntelBrandBit(b);
        return s;
    };
    struct {
        int brand;
        // In KB, as the cache part of the component counts.
        uint32_t l2;
        bool l3;
        int family, model, stepping;
        TIntelBrands expected;
    } rows[] = {
        {1, 128, false, 6, 8, 1, bits({ibCeleron})},
        {3, 256, false, 6, 8, 1, bits({ibXeon})},
        {3, 128, false, 6, 8, 1, bits({ibCeleron})},
        {8, 512, false, 15, 2, 4, bits({ibMobile, ibCeleron})},
        {8, 512, false, 15, 2, 5, bits({ibPentium})},
        {11, 512, true, 15, 2, 5, bits({ibXeon, ibMP})},
        {11, 512, false, 15, 2, 5, bits({ibXeon})},
        {15, 512, false, 15, 2, 7, bits({ibMobile, ibCeleron})},
        {15, 512, false, 15, 2, 9, bits({ibMobile, ibPentium})},
        {18, 512, false, 6, 9, 5, bits({ibM, ibCeleron})},
        {22, 512, false, 6, 9, 5, bits({ibM, ibPentium})},
        {0, 512, false, 6, 9, 5, 0},
        {99, 512, false, 6, 9, 5, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(BrandMapping(r.brand, r.l2, r.l3, r.family, r.model, r.stepping), r.expected) << "brand " << r.brand;
}

// The input is the brand string after the company name was taken out, hence the leading blanks and
// "(R)". Trademark marks go in either case, the clock from "@" on is cut, "CPU", "Genuine" and
// "Processor" are dropped, and runs of blanks shrink to one.
TEST(CpuNaming, BrandStringCleaning)
{
    struct {
        const char* in;
        const char* out;
    } rows[] = {
        {" Core(TM) i7-8700 CPU @ 3.20GHz", "Core i7-8700"},  // "Intel" removed before
        {" Ryzen 7 5800X 8-Core Processor", "Ryzen 7 5800X 8-Core"},
        {"(R) Pentium(R) Silver N5000 CPU @ 1.10GHz", "Pentium Silver N5000"},
        {"(R) Atom(TM) CPU N270   @ 1.60GHz", "Atom N270"},
        {"Genuine (R) CPU T2300 @ 1.66GHz", "T2300"},
        {"(R) Xeon(R) CPU E5-2650 0", "Xeon"},  // no "@": everything from "CPU" goes
        {"  Athlon(tm) 64 X2 Dual Core Processor 4200+  ", "Athlon 64 X2 Dual Core 4200+"},
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(CleanBrandString(r.in), r.out) << r.in;
}

// Replays the same brand string twice with different brand indexes. The string supplies the name
// in both, and the index just decides whether "Mobile" is put in front.
TEST(CpuNaming, IntelBrandStringAndMobilePrefix)
{
    // Brand index 6 marks a mobile part.
    const auto brand = [](uint32_t ebx) {
        // The index is the low byte of EBX: 0x00100800 gives 0 and 0x00100806 gives 6. The other
        // registers are equal, so a difference between the two names comes from the index.
        return Dump({{0, 0, 0x16, kIntelB, kIntelC, kIntelD},
                     {1, 0, 0x000706A8, ebx, 0x4FF8EBBF, 0xBFEBFBFF},
                     {0x80000000, 0, 0x80000008, 0, 0, 0},
                     {0x80000002, 0, 0x65746E49, 0x2952286C, 0x6E655020, 0x6D756974},
                     {0x80000003, 0, 0x20295228, 0x766C6953, 0x4E207265, 0x30303035},
                     {0x80000004, 0, 0x55504320, 0x31204020, 0x4730312E, 0x00007A48}});
    };
    auto plain = ReplayMachine({{"raw/cpuid.txt", brand(0x00100800)}});
    EXPECT_EQ(plain->cpu->MarketingName(), "Intel(R) Pentium(R) Silver N5000 CPU @ 1.10GHz");
    EXPECT_EQ(plain->cpu->CPUName(), "Pentium Silver N5000");
    auto mobile = ReplayMachine({{"raw/cpuid.txt", brand(0x00100806)}});
    EXPECT_TRUE(HasIntelBrand(mobile->cpu->IntelBrand(), ibMobile));
    EXPECT_EQ(mobile->cpu->CPUName(), "Mobile Pentium Silver N5000");
}

// The table is searched by vendor, family, full model and stepping, and the first row that fits
// wins, so the order of its rows matters. Model 0x55 shows why stepping is part of the key: 4 is
// Skylake, 7 is Cascade Lake.
TEST(CpuNaming, CodeNameTable)
{
    struct {
        TCpuVendor vendor;
        int family, model, stepping;
        // False for models that have to find no row at all, rather than the row of an older core.
        bool found;
        const char* mca;
        const char* core;
        // In nanometers; 0 means that the row gives no process.
        int nm;
    } rows[] = {
        {cvIntel, 6, 0x97, 2, true, "Alder Lake", "S", 10},
        {cvAmd, 25, 0x21, 0, true, "Zen 3", "Vermeer", 7},
        {cvIntel, 6, 0x55, 7, true, "Cascade Lake", "SP, X, W", 14},
        {cvIntel, 6, 0x55, 4, true, "Skylake", "SP, X, DE, W", 14},
        {cvIntel, 6, 0x17, 6, true, "Penryn", "Wolfdale, Yorkfield", 45},  // duplicate key: first row
        {cvIntel, 6, 0x1E, 5, true, "Nehalem", "Lynnfield", 45},
        {cvAmd, 23, 0x20, 1, true, "Zen 2", "Raven2", 14},  // the any-stepping row comes first
        {cvAmd, 22, 0x00, 1, true, "Jaguar", "Kabini, Temash", 0},
        {cvAmd, 25, 0x41, 1, true, "Zen 3", "Rembrant", 7},     // same model line, one bit more
        {cvIntel, 6, 0xBB, 2, true, "Raptor Lake", "P", 10},   // the same
        {cvIntel, 6, 0xA9, 4, false, "", "", 0},               // not a Pentium III
        {cvIntel, 6, 0xB4, 0, false, "", "", 0},
        // Current parts, by their own rows.
        {cvIntel, 6, 0x8F, 8, true, "Sapphire Rapids", "SP, X, W", 10},
        {cvIntel, 6, 0xCF, 2, true, "Emerald Rapids", "SP", 10},
        {cvIntel, 6, 0xAD, 1, true, "Granite Rapids", "AP, SP", 3},
        {cvIntel, 6, 0xAF, 3, true, "Sierra Forest", "SP", 3},
        {cvIntel, 6, 0xBF, 2, true, "Raptor Lake", "S", 10},
        {cvIntel, 6, 0xAA, 4, true, "Meteor Lake", "H, U", 4},
        {cvIntel, 6, 0xC6, 2, true, "Arrow Lake", "S", 3},
        {cvIntel, 6, 0xB5, 0, true, "Arrow Lake", "U", 3},
        {cvIntel, 6, 0xBD, 1, true, "Lunar Lake", "V", 3},
        {cvAmd, 25, 0x44, 1, true, "Zen 3+", "Rembrandt", 6},
        {cvAmd, 25, 0x11, 1, true, "Zen 4", "Genoa", 5},
        {cvAmd, 25, 0x61, 2, true, "Zen 4", "Raphael, Dragon Range", 5},
        {cvAmd, 25, 0x74, 1, true, "Zen 4", "Phoenix", 4},
        {cvAmd, 26, 0x44, 0, true, "Zen 5", "Granite Ridge, Fire Range", 4},
        {cvAmd, 26, 0x24, 0, true, "Zen 5", "Strix Point", 4},
        {cvAmd, 26, 0x02, 1, true, "Zen 5", "Turin", 4},
        {cvIDT, 6, 0x0F, 14, false, "", "", 0},
    };
    for (const auto& r : rows) {
        // Cleared for each row, so nothing from the previous lookup can make a comparison pass.
        TCPUDBRecord rec {};
        const bool found = LookupCPUDB(r.vendor, r.family, r.model, r.stepping, rec);
        EXPECT_EQ(found, r.found) << r.family << "/" << std::hex << r.model;
        // A wrong result is already reported above. The texts are compared just when a row was
        // both expected and found, since otherwise there is no record to read.
        if (!found || !r.found)
            continue;
        EXPECT_STREQ(rec.MCA, r.mca) << r.family << "/" << std::hex << r.model;
        EXPECT_STREQ(rec.CoreDesign, r.core) << r.family << "/" << std::hex << r.model;
        EXPECT_EQ(rec.TechProcess, r.nm) << r.family << "/" << std::hex << r.model;
    }
}

TEST(CpuNaming, TechnologyFromTheTableOnlyWhenItIsGiven)
{
    // Builds an AMD machine whose system record agrees with the signature. The family is computed
    // as base plus extension, which is right because the three signatures used here have base
    // family 15: 0x00A20F10 gives 15 + 10 = 25. The full model is passed separately.
    const auto machine = [](uint32_t signature, int model) {
        return ReplayMachine(
            {{"raw/cpuid.txt", Dump({{0, 0, 0x10, 0x68747541, 0x444d4163, 0x69746e65},  // AuthenticAMD
                                     {1, 0, signature, 0, 0, 0},
                                     {0x80000000, 0, 0x80000008, 0, 0, 0},
                                     {0x80000002, 0, 0x20444D41, 0x00000058, 0, 0}})},
             {"proc/cpuinfo", "processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: " +
                                  std::to_string(((signature >> 8) & 0xF) + ((signature >> 20) & 0xFF)) +
                                  "\nmodel\t\t: " + std::to_string(model) + "\nstepping\t: 1\n\n"}});
    };
    auto vermeer = machine(0x00A20F10, 0x21);
    EXPECT_EQ(vermeer->cpu->CodeName(), "Zen 3 Vermeer");
    EXPECT_EQ(vermeer->cpu->Technology(), "7 nm");
    // The table gives no process for this row, and an unknown model matches
    // nothing: neither shows "0 nm".
    auto jaguar = machine(0x00700F01, 0x00);
    EXPECT_EQ(jaguar->cpu->CodeName(), "Jaguar Kabini, Temash");
    EXPECT_EQ(jaguar->cpu->Technology(), "");
    // Family 15 + 11 = 26, model 0x40. The table has a row for 0x44 in that family, and it must
    // not be taken for this one.
    auto unknown = machine(0x00B40F00, 0x40);
    EXPECT_EQ(unknown->cpu->CodeName(), "");
    EXPECT_EQ(unknown->cpu->Technology(), "");
}

TEST(CpuNaming, RoutinesOfProcessorsWithoutBrandString)
{
    // Family/model/stepping through the vendor routines, caches from leaf 2.
    struct {
        const char* vendor;  // 12 characters
        uint32_t signature;
        // The descriptor bytes of leaf 2. The three rows that use them differ in the lowest byte
        // of EDX; rows with zeros describe no cache.
        uint32_t leaf2Eax, leaf2Edx;
        const char* name;
        const char* code;
        const char* tech;
        // Holds more than one name, separated by a comma, where a stepping was sold under several;
        // empty where none is known.
        const char* revision;
    } rows[] = {
        {"GenuineIntel", 0x0000068A, 0x03020101, 0x0C040882, "Pentium III", "A80526, Coppermine", "0.18 µm", "D0,cD0"},
        {"GenuineIntel", 0x00000665, 0x03020101, 0x0C040841, "Celeron", "P6C Mendocino, Celeron A", "0.25 µm", "mB0"},
        {"GenuineIntel", 0x00000543, 0x03020101, 0x0C040843, "Pentium MMX", "A80503,P55C", "0.28 µm", "xB1,mxB1"},
        {"GenuineIntel", 0x00000480, 0, 0, "i80486DX/4", "P24C", "", "A"},
        {"CyrixInstead", 0x00000520, 0, 0, "6x86", "M1", "0.65 µm", ""},
        {"CentaurHauls", 0x00000698, 0, 0, "VIA C3 C5P", "Nehemiah", "0.13 µm", ""},
        {"RiseRiseRise", 0x00000580, 0, 0, "mP6", "iDragon II", "0.25 µm", ""},
        {"UMC UMC UMC ", 0x00000430, 0, 0, "U486DX2", "", "", ""},
    };
    for (const auto& r : rows) {
        uint32_t w[3];
        // Copies the text into three register words, with no terminating zero. The words follow
        // the text, EBX, EDX, ECX, so the dump below takes them as 0, 2, 1. This relies on a
        // little-endian machine.
        std::memcpy(w, r.vendor, 12);
        auto m = ReplayMachine({{"raw/cpuid.txt", Dump({{0, 0, 2, w[0], w[2], w[1]},
                                                         {1, 0, r.signature, 0, 0, 0x0383FBFF},
                                                         {2, 0, r.leaf2Eax, 0, 0, r.leaf2Edx}})}});
        const TTorvik_CPU& c = *m->cpu;
        // The dump has no extended leaves and so no brand string; the name has to come from the
        // vendor's own routine.
        EXPECT_EQ(c.CPUName(), r.name) << std::hex << r.signature;
        EXPECT_EQ(c.CodeName(), r.code) << std::hex << r.signature;
        EXPECT_EQ(c.Technology(), r.tech) << std::hex << r.signature;
        EXPECT_EQ(c.Revision(), r.revision) << std::hex << r.signature;
    }
}

TEST(CpuFeatures, TableAndSummary)
{
    // Every row names its set and vendor as the lists give them.
    int intelOnly = 0, amdOnly = 0;
    for (const auto& f : kFeatureTable) {
        // The comparison adds 1 for a match and 0 otherwise.
        intelOnly += f.Availability == faIntel;
        amdOnly += f.Availability == faAmd;
        EXPECT_NE(std::string(f.Name), "") << f.Func;
        EXPECT_NE(std::string(f.Desc), "") << f.Name;
        // The index is a bit position in a 32-bit register, so 31 is the highest.
        EXPECT_LT(f.Index, 32);
    }
    // Exact counts: a row added for one vendor, or moved to another, has to be reflected here.
    EXPECT_EQ(intelOnly, 52);
    EXPECT_EQ(amdOnly, 81);

    // Builds the complete list of one feature set in table order, with the named features switched
    // on and the others off. A name that is not in that set switches nothing on and gives no
    // error.
    auto set = [](std::initializer_list<const char*> names, TFeatureSet fs) {
        TAvailableFeatures out;
        for (const auto& def : kFeatureTable) {
            if (def.FeatSet != fs)
                continue;
            TCPUFeature f;
            f.Definition = def;
            for (const char* n : names)
                f.Value = f.Value || std::string(def.Name) == n;
            out.push_back(f);
        }
        return out;
    };
    TCPUFeatures f;
    f.SetContent(set({"MMX", "SSE", "SSE2", "SSE3", "SSSE3", "SSE4.1", "SSE4.2", "VMX", "AES", "AVX", "FMA3"},
                     fsStandard),
                 set({"x64", "AVX2", "RTM", "SHA"}, fsExtended), {}, {});
    // The summary has its own order and wording: "x64" shows as x86-64 and VMX as VT-x. RTM
    // without HLE adds nothing.
    EXPECT_EQ(f.Instructions(),
              "MMX, SSE, SSE2, SSE3, SSSE3, SSE4.1, SSE4.2, x86-64, VT-x, AES, AVX, AVX2, FMA3, SHA");
    f.SetContent(set({"MMX", "VMX"}, fsStandard), set({"MMX+", "SVM", "3DNOW", "3DNOW+", "RTM", "HLE"}, fsExtended),
                 {}, {});
    // An extended form replaces its base, so MMX+ and 3DNOW+ hide MMX and 3DNOW. SVM gives AMD-V,
    // with no VT-x beside it although VMX is set, and RTM together with HLE gives TSX.
    EXPECT_EQ(f.Instructions(), "MMX+, 3DNOW+, AMD-V, TSX");
    f.SetContent({}, {}, {}, {});
    // SetContent replaces what was there; nothing from the call before is left over.
    EXPECT_EQ(f.Instructions(), "");
    f.SetContent(set({"SSE"}, fsStandard), {}, {}, {});
    // An unknown name gives a feature that is off instead of failing, and the lookup ignores case.
    EXPECT_FALSE(f.Standard().FeaturesByName("NOSUCH").Value);
    EXPECT_TRUE(f.Standard().FeaturesByName("sse").Value);
    EXPECT_STREQ(f.Standard().Features(0).Definition.Name, "FPU");
    EXPECT_STREQ(f.Standard().Features(256).Definition.Name, "FPU");  // modulo 256
    // An index without a feature gives an empty definition, so callers may walk the whole range of
    // 256.
    EXPECT_STREQ(f.Standard().Features(200).Definition.Name, "");
}

// Each call of AddData adds one processor's view of a cache: type, level, ways, line size and size
// in KB. Equal views are counted, not summed, so eight of 48 KB remain one cache of 48 KB with a
// count of 8.
TEST(CpuCaches, OperatingSystemRecords)
{
    TCPUCache one;
    for (int i = 0; i < 8; ++i)
        one.AddData(2, 1, 12, 64, 48);
    one.DivideShared(1);
    EXPECT_EQ(one.Level1().Data().Size(), 48u);
    EXPECT_EQ(one.Level1().Data().SharedWays(), 8u);
    EXPECT_EQ(one.Level1().Data().Associativity(), ca12Way);
    EXPECT_EQ(one.Level1().Data().Descriptor(), "Data L1 48 KB, 12-way");
    TCPUCache two;
    for (int i = 0; i < 16; ++i)
        two.AddData(2, 1, 12, 64, 48);
    // The record says level 2, yet the trace cache reports level 1.
    two.AddData(3, 2, 8, 64, 12);  // trace records land at level 1
    two.AddData(0, 4, 16, 64, 1024);  // no level 4 slot
    // Divides the counted views by the number of packages: 16 / 2 = 8, the same as the single
    // package with eight views above. It has to follow the last AddData.
    two.DivideShared(2);
    EXPECT_EQ(two.Level1().Data().SharedWays(), 8u);
    EXPECT_EQ(two.Trace().Level(), 1u);
    EXPECT_EQ(two.Trace().Descriptor(), "Trace 12 KB, 8-way");
    // Way counts without an enumerator of their own, such as 20, give caNone, while 255 means
    // fully associative.
    struct {
        int ways;
        TCacheAssociativity a;
    } rows[] = {{2, ca2Way}, {4, ca4Way}, {6, ca6Way}, {8, ca8Way}, {12, ca12Way}, {16, ca16Way},
                {24, ca24way}, {255, caFull}, {20, caNone}, {0, caNone}, {1, caNone}};
    for (const auto& r : rows)
        EXPECT_EQ(AssociativityFromWays(r.ways), r.a) << r.ways;
    EXPECT_STREQ(CacheAssociativityName(ca24way), "24-way");
    EXPECT_STREQ(CacheAssociativityName(caFull), "Full");
}
