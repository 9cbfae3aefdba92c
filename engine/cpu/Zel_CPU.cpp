#include "engine/cpu/Zel_CPU.h"

#include <fmt/printf.h>

#include <algorithm>

#include "engine/core/TextUtils.h"
#include "engine/cpu/Zel_CPUClock.h"
#include "engine/firmware/Zel_SMBIOS.h"

const TCpuVendorInfo kCpuVendors[kCpuVendorCount] = {
    {cvNone, "", "", "", cisDescriptors},
    {cvUnknown, "BadCpuVendor", "Unknown", "Unknown Vendor", cisDescriptors},
    {cvIntel, "GenuineIntel", "Intel", "Intel Corporation", cisDescriptors},
    {cvAmd, "AuthenticAMD", "AMD", "Advanced Micro Devices", cisSizeFields},
    {cvCyrix, "CyrixInstead", "Cyrix", "Via Technologies Inc", cisDescriptors},
    {cvIDT, "CentaurHauls", "Via", "Via Technologies Inc", cisSizeFields},
    {cvNexGen, "NexGenDriven", "NexGen", "NexGen Inc", cisDescriptors},
    {cvUMC, "UMC UMC UMC ", "UMC", "United Microelectronics Corp", cisDescriptors},
    {cvRise, "RiseRiseRise", "Rise", "Rise Technology", cisDescriptors},
    {cvSiS, "SiS SiS SiS ", "SiS", "SiS", cisDescriptors},
    {cvGeode, "Geode by NSC", "NSC", "National Semiconductor", cisDescriptors},
    {cvTransmeta, "GenuineTMx86", "Transmeta", "Transmeta", cisSizeFields},
};

namespace {

// Four characters per register, lowest byte first.
std::string RegisterText(std::initializer_list<uint64_t> regs)
{
    std::string s;
    for (uint64_t r : regs)
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((r >> (8 * i)) & 0xFF);
    return s;
}

uint16_t ArchitectureCode(const std::string& machine)
{
    if (machine == "x86_64" || machine == "amd64")
        return 9;
    if (machine == "x86" || (machine.size() == 4 && machine[0] == 'i' && machine.compare(2, 2, "86") == 0))
        return 0;
    if (machine == "ia64")
        return 6;
    if (machine == "aarch64" || machine == "arm64")
        return 12;
    if (machine.compare(0, 3, "arm") == 0)
        return 5;
    return 0xFFFF;
}

}  // namespace

TCpuVendor VendorFromSignature(const std::string& signature, bool ignoreCase)
{
    for (int i = cvUnknown; i < kCpuVendorCount; ++i) {
        const std::string sig = kCpuVendors[i].Signature;
        if (ignoreCase ? SameText(sig, signature) : sig == signature)
            return kCpuVendors[i].Vendor;
    }
    return cvUnknown;
}

TCPUSignature DecodeSignature(uint32_t eax)
{
    TCPUSignature s;
    s.CPUType = static_cast<int>((eax >> 12) & 0x3);
    const int f = static_cast<int>((eax >> 8) & 0xF);
    const int m = static_cast<int>((eax >> 4) & 0xF);
    s.Family = f < 15 ? f : f + static_cast<int>((eax >> 20) & 0xFF);
    // The base model in every case; the full model number comes from the
    // operating system (ModelEx).
    s.Model = m;
    s.Stepping = static_cast<int>(eax & 0xF);
    return s;
}

std::string MicroCodeRevisionFromBytes(const std::vector<uint8_t>& bytes)
{
    std::string s;
    for (uint8_t b : bytes)
        if (b != 0)
            s += fmt::sprintf("%.2X, ", b);
    s = Trim(s);
    if (!s.empty())
        s.pop_back();
    return s;
}

std::string RegisterGroups(uint32_t value)
{
    const std::string hex = fmt::sprintf("%.8X", value);
    return hex.substr(0, 4) + "-" + hex.substr(4);
}

TIntelBrands BrandMapping(int brand, uint32_t level2KB, bool hasLevel3, int family, int model, int stepping)
{
    auto b = [](std::initializer_list<TIntelBrand> list) {
        TIntelBrands set = 0;
        for (auto x : list)
            set |= IntelBrandBit(x);
        return set;
    };
    switch (brand) {
    case 1:
    case 10:
    case 20: return b({ibCeleron});
    case 2:
    case 4:
    case 9: return b({ibPentium});
    case 3: return level2KB > 128 ? b({ibXeon}) : b({ibCeleron});
    case 6:
    case 14: return b({ibMobile, ibPentium});
    case 7:
    case 19:
    case 23: return b({ibMobile, ibCeleron});
    case 8: return family == 15 && model == 2 && stepping == 4 ? b({ibMobile, ibCeleron}) : b({ibPentium});
    case 11: return hasLevel3 ? b({ibXeon, ibMP}) : b({ibXeon});
    case 12: return b({ibXeon, ibMP});
    case 15:
        return family == 15 && model == 2 && stepping == 7 ? b({ibMobile, ibCeleron}) : b({ibMobile, ibPentium});
    case 17:
    case 21: return b({ibMobile});
    case 18: return b({ibM, ibCeleron});
    case 22: return b({ibM, ibPentium});
    default: return 0;
    }
}

TTorvik_CPU::TTorvik_CPU(TTorvik_Component* owner, platform::Host* host) : TTorvik_Component(owner, host)
{
    FCount = 1;
    FIndex = 0;
    CaptureSystemInfo();
    FCount = FSI.NumberOfProcessors;
    FArch = FSI.ProcessorArchitecture;
    FTC = FSI.NumberOfProcessors;
    FPC = 1;
    FSC = 1;
    FWMI = true;
}

TTorvik_CPU::~TTorvik_CPU() = default;

void TTorvik_CPU::CaptureSystemInfo()
{
    platform::Host& host = Host();
    FSI = {};
    if (host.os)
        FSI.ProcessorArchitecture = ArchitectureCode(host.os->machineArchitecture());
    if (!host.cpu)
        return;
    FProcessors = host.cpu->logicalProcessors();
    FSI.NumberOfProcessors = std::max<uint32_t>(1, static_cast<uint32_t>(FProcessors.size()));
    const int first = FProcessors.empty() ? 0 : FProcessors.front();
    int family = -1, model = -1, stepping = -1;
    if (const auto d = host.cpu->processorDescription(first)) {
        family = d->family;
        model = d->model;
        stepping = d->stepping;
    } else if (host.cpu->hasCpuid()) {
        // A recording that holds only the CPUID dump: the numbers the kernel
        // would have derived from the signature.
        platform::CpuidRegs r;
        if (host.cpu->cpuid(first, 1, 0, r)) {
            const uint32_t baseFamily = (r.eax >> 8) & 0xF;
            family = static_cast<int>(baseFamily == 0xF ? baseFamily + ((r.eax >> 20) & 0xFF) : baseFamily);
            model = static_cast<int>((r.eax >> 4) & 0xF);
            if (family >= 6)
                model += static_cast<int>(((r.eax >> 16) & 0xF) << 4);
            stepping = static_cast<int>(r.eax & 0xF);
        }
    }
    if (family >= 0)
        FSI.ProcessorLevel = static_cast<uint16_t>(family);
    if (model >= 0)
        FSI.ProcessorRevision = static_cast<uint16_t>(((model & 0xFF) << 8) | (std::max(stepping, 0) & 0xFF));
}

void TTorvik_CPU::Clear()
{
    FIntelBrand = 0;
    FFamily = FModel = FStepping = 0;
    FFamilyEx = FModelEx = FSteppingEx = 0;
    FHTT = false;
    FCPUName.clear();
    FCodeName.clear();
    FRevision.clear();
    FTech.clear();
    FMCRev.clear();
    FCPUIDSignature = 0;
    FSD.clear();
}

int TTorvik_CPU::OSProcessorNumber(int index) const
{
    if (index < 0)
        return -1;
    if (FProcessors.empty())
        return 0;
    if (static_cast<std::size_t>(index) >= FProcessors.size())
        return FProcessors.front();
    return FProcessors[static_cast<std::size_t>(index)];
}

TCPUIDResult TTorvik_CPU::ExecuteCPUID(int index, uint32_t leaf, uint32_t subleaf) const
{
    TCPUIDResult r;
    platform::CpuSource* cpu = Host().cpu.get();
    platform::CpuidRegs regs;
    if (cpu && cpu->cpuid(OSProcessorNumber(index), leaf, subleaf, regs)) {
        r.EAX = regs.eax;
        r.EBX = regs.ebx;
        r.ECX = regs.ecx;
        r.EDX = regs.edx;
    }
    return r;
}

bool TTorvik_CPU::IsLeafSupported(uint32_t leaf) const
{
    uint32_t base = 0;
    if (leaf >= 0x80000000u && leaf <= 0x80000008u)
        base = 0x80000000u;
    else if (leaf >= 0x80860000u && leaf <= 0x80860007u)
        base = 0x80860000u;
    return ExecuteCPUID(FIndex, base).EAX >= leaf;
}

uint32_t TTorvik_CPU::Level2KB() const { return FCPUCache.Level2().Size(); }

void TTorvik_CPU::ReadVendorAndSignature()
{
    const TCPUIDResult v = ExecuteCPUID(FIndex, 0);
    FVendor = VendorFromSignature(RegisterText({v.EBX, v.EDX, v.ECX}), false);

    if (IsLeafSupported(1)) {
        const TCPUIDResult r = ExecuteCPUID(FIndex, 1);
        FCPUIDSignature = static_cast<uint32_t>(r.EAX);
        const TCPUSignature s = DecodeSignature(FCPUIDSignature);
        FCPUType = s.CPUType;
        FFamily = s.Family;
        FModel = s.Model;
        FStepping = s.Stepping;
    }

    const TCPUIDResult r1 = ExecuteCPUID(FIndex, 1);
    FBrand = static_cast<int32_t>(r1.EBX & 0xFF);
    if (FVendor == cvAmd && FFamily == 15 && FModel > 4 && r1.EBX == 0)
        FBrand = static_cast<int32_t>(ExecuteCPUID(FIndex, 0x80000001).EBX & 0xFF);

    if (FArch == 6)
        FGenericName = fmt::sprintf("ia64 Family %d Model %d Stepping %d", FSI.ProcessorLevel,
                                    FSI.ProcessorRevision >> 8, FSI.ProcessorRevision & 0xFF);
    else if (FArch == 9)
        FGenericName = fmt::sprintf("Intel64 Family %d Model %d Stepping %d", FSI.ProcessorLevel,
                                    FSI.ProcessorRevision >> 8, FSI.ProcessorRevision & 0xFF);
    else
        FGenericName = fmt::sprintf("x86 Family %d Model %d Stepping %d", FFamily, FModel, FStepping);
}

void TTorvik_CPU::EstimateTopology()
{
    const TCPUIDResult r1 = ExecuteCPUID(FIndex, 1);
    FHTT = ((r1.EDX >> 28) & 1) != 0;
    if (FHTT) {
        FAPICID = static_cast<uint8_t>((r1.EBX >> 24) & 0xFF);
        FMLPP = static_cast<uint32_t>((r1.EBX >> 16) & 0xFF);
    } else {
        FAPICID = 255;
        FMLPP = 1;
    }
    unsigned n = 0;
    while ((1u << n) < FMLPP && n < 31)
        ++n;
    FLID = static_cast<uint8_t>(FAPICID & ((1u << n) - 1));
    FPID = static_cast<uint8_t>(n >= 8 ? 0 : FAPICID >> n);
    FCPP = FLPP = FLPC = 1;

    if (FVendor == cvIntel && IsLeafSupported(4)) {
        const TCPUIDResult r4 = ExecuteCPUID(-1, 4, 0);
        FMCPP = static_cast<uint32_t>((r4.EAX >> 26) & 0x3F) + 1;
        FMLPC = FMLPP / FMCPP;
        if (FMCPP == 2)
            FIntelBrand |= IntelBrandBit(ibDuoCore);
        else if (FFamily == 15)
            FIntelBrand |= IntelBrandBit(ibP4);
        if (IsLeafSupported(0xB)) {
            for (uint32_t sub = 0; sub <= 254; ++sub) {
                const TCPUIDResult rb = ExecuteCPUID(-1, 0xB, sub);
                if ((rb.EBX & 0xFFFF) == 0)
                    break;
                const uint32_t type = static_cast<uint32_t>((rb.ECX >> 8) & 0xFF);
                if (type == 1)
                    FLPC = static_cast<uint32_t>(rb.EAX & 0x1F);
                else if (type == 2)
                    FCPP = static_cast<uint32_t>(rb.EAX & 0x1F);
            }
        }
        if (FCPP == 0)
            FCPP = FMCPP & 0xFF;
        FCPP = FCPP ? FMCPP / FCPP : 0;
        if (FCPP == 0)
            FCPP = FMCPP;
        FLPC = std::max(FLPC, FMLPC);
        FLPP = FCPP * FLPC;
        const uint32_t perPackage = FCount / std::max<uint32_t>(FPC, 1);
        if (perPackage > FLPP) {
            FCPP = perPackage / std::max<uint32_t>(FLPC, 1);
            FLPP = perPackage;
        }
    } else if (FVendor == cvAmd && IsLeafSupported(0x80000008)) {
        FLPP = static_cast<uint32_t>(ExecuteCPUID(FIndex, 0x80000008).ECX & 0xFF) + 1;
    }
}

void TTorvik_CPU::ReadBrandString()
{
    if (FVendor == cvTransmeta)
        return;
    std::string raw;
    if (IsLeafSupported(0x80000002)) {
        for (uint32_t leaf = 0x80000002; leaf <= 0x80000004; ++leaf) {
            const TCPUIDResult r = ExecuteCPUID(FIndex, leaf);
            raw += RegisterText({r.EAX, r.EBX, r.ECX, r.EDX});
        }
    } else if (IsLeafSupported(0x80860003)) {
        for (uint32_t leaf = 0x80860003; leaf <= 0x80860006; ++leaf) {
            const TCPUIDResult r = ExecuteCPUID(FIndex, leaf);
            raw += RegisterText({r.EAX, r.EBX, r.ECX, r.EDX});
        }
    } else {
        return;
    }
    FMarketingName = Latin1ToUtf8(Trim(raw));
}

void TTorvik_CPU::ReadSystemDescription()
{
    platform::CpuSource* cpu = Host().cpu.get();
    if (!cpu)
        return;
    const auto d = cpu->processorDescription(std::max(OSProcessorNumber(FIndex), 0));
    if (!d)
        return;
    // Without the identification instruction the vendor is still cvNone;
    // the system's own record names it then as well.
    if (FVendor == cvUnknown || FVendor == cvNone) {
        const TCpuVendor v = VendorFromSignature(d->vendorIdentifier, true);
        if (v != cvUnknown)
            FVendor = v;
        else if (FVendor == cvNone && !Trim(d->vendorIdentifier).empty())
            FVendor = cvUnknown;
    }
    if (!Trim(d->identifier).empty())
        FGenericName = Trim(d->identifier);
    if (FMarketingName.empty())
        FMarketingName = d->nameString;
    if (!d->updateRevisionBytes.empty())
        FMCRev = MicroCodeRevisionFromBytes(d->updateRevisionBytes);
    else if (!d->updateRevisionText.empty())
        FMCRev = d->updateRevisionText;
}

void TTorvik_CPU::ApplySystemTopology()
{
    platform::CpuSource* cpu = Host().cpu.get();
    if (!cpu)
        return;
    const auto records = cpu->processorRelations();
    if (!records)
        return;
    FCPUCache.Clear();
    uint32_t cores = 0, threads = 0, packages = 0;
    for (const auto& r : *records) {
        switch (r.kind) {
        case platform::ProcessorRelation::Core:
            ++cores;
            threads += static_cast<uint32_t>(r.processors.size());
            break;
        case platform::ProcessorRelation::Cache:
            FCPUCache.AddData(r.cacheType, r.cacheLevel, r.ways, r.lineSize, static_cast<uint32_t>(r.sizeBytes >> 10));
            break;
        case platform::ProcessorRelation::Package:
            if (!r.processors.empty())
                ++packages;
            break;
        }
    }
    FCC = std::max<uint32_t>(cores, 1);
    FPC = std::max<uint32_t>(packages, 1);
    FTC = std::max<uint32_t>(threads, 1);
    FLPP = FTC / FPC;
    FCPP = FCC / FPC;
    FLPC = FTC / FCC;
    FSC = FPC;
}

void TTorvik_CPU::ApplyProcessorSockets()
{
    std::vector<std::string> sockets;
    if (!ReadProcessorSockets(sockets) || sockets.empty())
        return;
    FSC = FPC = static_cast<uint32_t>(sockets.size());
    FSD = sockets.front();
    FCPP = FCC / FPC;
    FLPP = FTC / FPC;
}

bool TTorvik_CPU::ReadProcessorSockets(std::vector<std::string>& designations)
{
    designations.clear();
    if (!FSMBIOS)
        FSMBIOS = std::make_unique<TTorvik_SMBIOS>(this);
    FSMBIOS->RefreshData();
    // One record per socket; a processor is present where the status byte
    // (offset $18) has the populated bit. Firmware that leaves the status
    // empty everywhere has all its records counted.
    const TSMBIOS& reader = FSMBIOS->Reader();
    std::vector<std::string> all, populated;
    for (int i = 0; i < FSMBIOS->ProcessorCount(); ++i) {
        const std::string socket = Trim(FSMBIOS->Processor(i).Socket);
        all.push_back(socket);
        const TSMBIOSTable t = reader.FindTableRecord(4, i);
        if (t.Header.Typ == 4 && t.Header.Length > 0x18 && (reader.ByteValue(t.Offset + 0x18) & 0x40) != 0)
            populated.push_back(socket);
    }
    designations = populated.empty() ? all : populated;
    return !designations.empty();
}

void TTorvik_CPU::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    FCount = FSI.NumberOfProcessors;
    FTC = FSI.NumberOfProcessors;
    FPC = 1;

    platform::CpuSource* cpu = Host().cpu.get();
    FCPUIDSupported = cpu && cpu->hasCpuid();
    if (FCPUIDSupported) {
        ReadVendorAndSignature();
        EstimateTopology();
        ReadBrandString();
        if (IsLeafSupported(0x80000001)) {
            const uint32_t eax = static_cast<uint32_t>(ExecuteCPUID(FIndex, 0x80000001).EAX);
            FFamilyEx = static_cast<int32_t>((eax >> 8) & 0xF);
            FModelEx = static_cast<int32_t>((eax >> 4) & 0xF);
            FSteppingEx = static_cast<int32_t>(eax & 0xF);
        }
    }
    // The full model and stepping are the operating system's.
    FModelEx = FSI.ProcessorRevision >> 8;
    FSteppingEx = FSI.ProcessorRevision & 0xFF;
    if (FCPUIDSupported) {
        if (FVendor == cvAmd && FFamily >= 23 && FModelEx >= 32)
            FLPC = 2;
        DecodeCaches();
        GatherFeatures();
        const TCPUIDResult r = ExecuteCPUID(FIndex, 1);
        if (FVendor == cvTransmeta)
            FSN = RegisterGroups(static_cast<uint32_t>(r.EBX));
        else
            FSN = fmt::sprintf("%s-%s-%s", RegisterGroups(static_cast<uint32_t>(r.EAX)),
                               RegisterGroups(static_cast<uint32_t>(r.EDX)), RegisterGroups(static_cast<uint32_t>(r.ECX)));
    }

    if (cpu) {
        const TClockMeasurement m = MeasureClock(*cpu, std::max(OSProcessorNumber(FIndex), 0));
        // A failed measurement leaves no speed rather than a wrapped -1.
        FFreq = m.Measured && m.NormalisedMHz > 0 ? static_cast<uint32_t>(m.NormalisedMHz) : 0;
    }

    ReadSystemDescription();

    FIntelBrand = BrandMapping(FBrand, Level2KB(), FCPUCache.Level3().Size() > 0, FFamily, FModel, FStepping);
    if (FCPP == 2)
        FIntelBrand |= IntelBrandBit(ibDuoCore);
    if (FFamily == 15)
        FIntelBrand |= IntelBrandBit(ibP4);

    NameProcessor();

    volatile double dividend = 4195835.0, divisor = 3145727.0;
    FFDIVBug = (dividend / divisor) * divisor - dividend != 0.0;

    if (FCPP > 1)
        FCC = FPC * FCPP;
    else
        FCC = FCount / std::max<uint32_t>(FLPC, 1);
    if (FLPP == 0)
        FLPP = FTC / std::max<uint32_t>(FPC, 1);
    if (FLPC == 0)
        FLPC = FTC / std::max<uint32_t>(FCC, 1);

    ApplySystemTopology();

    FCPUCache.DivideShared(FPC);
    FSC = FPC;

    if (FWMI) {
        try {
            ApplyProcessorSockets();
        } catch (...) {
            // The socket records are optional; earlier values stand.
        }
    }
    FDA = true;
}
