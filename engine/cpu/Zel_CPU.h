#pragma once
// The processor: identification, caches, features, naming and clock.

#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Zel_Common.h"

class TTorvik_SMBIOS;

// One CPUID execution; only the low 32 bits of each register are meaningful.
struct TCPUIDResult {
    uint64_t EAX = 0, EBX = 0, ECX = 0, EDX = 0;
};

enum TCpuVendor : int {
    cvNone = 0,
    cvUnknown,
    cvIntel,
    cvAmd,
    cvCyrix,
    cvIDT,
    cvNexGen,
    cvUMC,
    cvRise,
    cvSiS,
    cvGeode,
    cvTransmeta,
};
inline constexpr int kCpuVendorCount = cvTransmeta + 1;

// How a vendor reports its caches through CPUID.
enum TCacheInfoStyle : int { cisDescriptors, cisSizeFields };

struct TCpuVendorInfo {
    TCpuVendor Vendor;
    const char* Signature;  // the 12 characters of leaf 0 (EBX, EDX, ECX)
    const char* Name;
    const char* CompanyName;
    TCacheInfoStyle CacheStyle;
};
extern const TCpuVendorInfo kCpuVendors[kCpuVendorCount];
// The vendor whose identification string equals `signature` (rows 1 to 11),
// else cvUnknown.
TCpuVendor VendorFromSignature(const std::string& signature, bool ignoreCase);

enum TIntelBrand : int { ibCeleron = 0, ibPentium, ibXeon, ibMP, ibMobile, ibM, ibDuoCore, ibP4 };
using TIntelBrands = uint8_t;
inline constexpr TIntelBrands IntelBrandBit(TIntelBrand b) { return TIntelBrands(1u << b); }
inline constexpr bool HasIntelBrand(TIntelBrands set, TIntelBrand b) { return (set & IntelBrandBit(b)) != 0; }

// ---- Caches ---------------------------------------------------------------

// Scoped: the firmware's cache records have an associativity type of their
// own with members of the same names.
enum class TCacheAssociativity : int { caNone, caDirect, ca2Way, ca4Way, ca8Way, ca12Way, ca16Way, caFull, ca6Way, ca24way };
const char* CacheAssociativityName(TCacheAssociativity a);

using TCacheDescriptors = std::array<int32_t, 16>;  // slots 1-16 at indexes 0-15

struct TCacheDetails {
    uint8_t Typ = 0;
    std::string Desc;
    TCacheAssociativity Associativity = TCacheAssociativity::caNone;
    uint32_t Ways = 0, Partitions = 0, Size = 0, Shared = 0, LineSize = 0, Level = 0;
    TCacheDescriptors Descriptors {};
};

class TCPUCacheDetails {
public:
    void Clear() { FD = {}; }
    void SetContent(const TCacheDetails& d) { FD = d; }
    uint8_t Typ() const { return FD.Typ; }
    const std::string& Descriptor() const { return FD.Desc; }
    TCacheAssociativity Associativity() const { return FD.Associativity; }
    uint32_t LineSize() const { return FD.LineSize; }
    uint32_t Size() const { return FD.Size; }  // KB
    uint32_t Ways() const { return FD.Ways; }
    uint32_t Partitions() const { return FD.Partitions; }
    uint32_t Level() const { return FD.Level; }
    uint32_t SharedWays() const { return FD.Shared; }
    const TCacheDescriptors& Descriptors() const { return FD.Descriptors; }
    TCacheDetails& Details() { return FD; }

private:
    TCacheDetails FD;
};

class TCPUSegmentedCache {
public:
    TCPUCacheDetails& Code() { return FCode; }
    TCPUCacheDetails& Data() { return FData; }
    TCPUCacheDetails& Unified() { return FUnified; }
    const TCPUCacheDetails& Code() const { return FCode; }
    const TCPUCacheDetails& Data() const { return FData; }
    const TCPUCacheDetails& Unified() const { return FUnified; }
    void Clear()
    {
        FCode.Clear();
        FData.Clear();
        FUnified.Clear();
    }

private:
    TCPUCacheDetails FCode, FData, FUnified;
};

class TCPUCache {
public:
    const TCPUSegmentedCache& Level1() const { return FLevel1; }
    const TCPUCacheDetails& Level2() const { return FLevel2; }
    const TCPUCacheDetails& Level3() const { return FLevel3; }
    const TCPUCacheDetails& Trace() const { return FTrace; }
    void Clear();
    void SetContent(const TCacheDetails& l1Code, const TCacheDetails& l1Data, const TCacheDetails& l1Unified,
                    const TCacheDetails& l2, const TCacheDetails& l3, const TCacheDetails& trace);
    // One operating-system cache record: type (0 unified, 1 instruction, 2
    // data, 3 trace), level, way count (255 fully associative), line size in
    // bytes and size in KB.
    void AddData(int type, int level, int ways, int lineSize, uint32_t sizeKB);
    // Turns machine-wide instance counts into counts per package.
    void DivideShared(uint32_t packages);

private:
    TCPUSegmentedCache FLevel1;
    TCPUCacheDetails FLevel2, FLevel3, FTrace;
};

// Leaf 4 decoding of one subleaf (deterministic cache parameters).
TCacheDetails DecodeDeterministicCache(const TCPUIDResult& r, uint32_t logicalPerCore, uint32_t maxCorePerPackage);
// Way count of an operating-system cache record as associativity.
TCacheAssociativity AssociativityFromWays(int ways);

// ---- Features -------------------------------------------------------------

enum TExXRegister : int { rEAX, rEBX, rECX, rEDX };
enum TFeatureSet : int { fsStandard, fsExtended, fsPowerManagement, fsSecureVirtualMachine };
enum TFeatureAvailability : int { faCommon, faIntel, faAmd, faCyrix };

struct TFeatureDefinition {
    uint32_t Func = 0;
    uint32_t Level = 0;
    TExXRegister ExX = rEAX;
    uint8_t Index = 0;
    TFeatureSet FeatSet = fsStandard;
    TFeatureAvailability Availability = faCommon;
    const char* Name = "";
    const char* Desc = "";
};
inline constexpr int kFeatureCount = 279;
extern const TFeatureDefinition kFeatureTable[kFeatureCount];

struct TCPUFeature {
    TFeatureDefinition Definition;
    bool Value = false;
};
using TAvailableFeatures = std::vector<TCPUFeature>;

class TCPUFeatureSet {
public:
    int Count() const { return static_cast<int>(FFeatures.size()); }
    // Index taken modulo 256; an index beyond the end gives an empty entry.
    TCPUFeature Features(int index) const;
    // The first entry of that name, ignoring case; an empty entry otherwise.
    TCPUFeature FeaturesByName(const std::string& name) const;
    bool Has(const std::string& name) const { return FeaturesByName(name).Value; }
    void SetContent(const TAvailableFeatures& features) { FFeatures = features; }

private:
    TAvailableFeatures FFeatures;
};

class TCPUFeatures {
public:
    const TCPUFeatureSet& Standard() const { return FStandard; }
    const TCPUFeatureSet& Extended() const { return FExtended; }
    const TCPUFeatureSet& PowerManagement() const { return FPowerManagement; }
    const TCPUFeatureSet& SecureVirtualMachine() const { return FSecureVirtualMachine; }
    // The one-line instruction-set summary ("MMX, SSE, SSE2, ..."), built on every read.
    std::string Instructions() const;
    void SetContent(const TAvailableFeatures& standard, const TAvailableFeatures& extended,
                    const TAvailableFeatures& powerManagement, const TAvailableFeatures& secureVirtualMachine);

private:
    TCPUFeatureSet FStandard, FExtended, FPowerManagement, FSecureVirtualMachine;
};

// ---- Small decoders, used by the component and its tests --------------------

struct TCPUSignature {
    int CPUType = 0, Family = 0, Model = 0, Stepping = 0;
};
TCPUSignature DecodeSignature(uint32_t eax);
// The brand-string cleaning of the naming (vendor word already removed).
std::string CleanBrandString(const std::string& text);
// The microcode revision of a binary "Update Revision" value.
std::string MicroCodeRevisionFromBytes(const std::vector<uint8_t>& bytes);
// "XXXX-XXXX" of a register.
std::string RegisterGroups(uint32_t value);
// The Intel brand marks of a brand index.
TIntelBrands BrandMapping(int brand, uint32_t level2KB, bool hasLevel3, int family, int model, int stepping);

// The system facts captured when the component is created.
struct TCPUSystemInfo {
    uint16_t ProcessorArchitecture = 0xFFFF;  // 0 x86, 6 IA-64, 9 x64, 12 ARM64
    uint32_t NumberOfProcessors = 1;
    uint16_t ProcessorLevel = 0;
    uint16_t ProcessorRevision = 0;
};

class TTorvik_CPU : public TTorvik_Component {
public:
    explicit TTorvik_CPU(TTorvik_Component* owner, platform::Host* host = nullptr);
    ~TTorvik_CPU() override;

    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    uint32_t CPUCount() const { return FCount; }
    uint32_t CPUPhysicalCount() const { return FPC; }
    int CPUType() const { return FCPUType; }
    int Brand() const { return FBrand; }
    int Family() const { return FFamily; }
    int Stepping() const { return FStepping; }
    int Model() const { return FModel; }
    TCpuVendor Vendor() const { return FVendor; }
    const std::string& GenericName() const { return FGenericName; }
    bool CPUIDSupported() const { return FCPUIDSupported; }
    const std::string& MarketingName() const { return FMarketingName; }
    const TCPUCache& Cache() const { return FCPUCache; }
    const std::string& CodeName() const { return FCodeName; }
    const std::string& CPUName() const { return FCPUName; }
    int FamilyEx() const { return FFamilyEx; }
    int ModelEx() const { return FModelEx; }
    int SteppingEx() const { return FSteppingEx; }
    const TCPUFeatures& Features() const { return FCPUFeatures; }
    const std::string& Revision() const { return FRevision; }
    const std::string& Technology() const { return FTech; }
    uint32_t Frequency() const { return FFreq; }
    bool FDIVBug() const { return FFDIVBug; }
    uint8_t CPUIndex() const { return FIndex; }
    void SetCPUIndex(uint8_t index) { FIndex = index; }
    const std::string& SerialNumber() const { return FSN; }
    uint8_t APICID() const { return FAPICID; }
    uint32_t LogicalPerPackage() const { return FLPP; }
    uint8_t LogicalID() const { return FLID; }
    uint8_t PhysicalID() const { return FPID; }
    uint32_t ThreadCount() const { return FTC; }
    uint32_t CoreCount() const { return FCC; }
    TIntelBrands IntelBrand() const { return FIntelBrand; }
    uint32_t LogicalPerCore() const { return FLPC; }
    uint32_t CorePerPackage() const { return FCPP; }
    uint16_t Architecture() const { return FArch; }
    uint32_t MaxCorePerPackage() const { return FMCPP; }
    uint32_t MaxLogicalPerPackage() const { return FMLPP; }
    uint32_t MaxLogicalPerCore() const { return FMLPC; }
    const std::string& MicroCodeRevision() const { return FMCRev; }
    uint32_t CPUIDSignature() const { return FCPUIDSignature; }
    const std::string& SocketDesignation() const { return FSD; }
    uint32_t SocketCount() const { return FSC; }
    bool UseWMI() const { return FWMI; }
    void SetUseWMI(bool v) { FWMI = v; }

    // Builds one feature set from the table for the vendor found.
    void GetAvailableFeatures(TFeatureSet set, TAvailableFeatures& out) const;

    // CPUID on the processor at `index` of the system's list (index beyond
    // the list: the first; negative: wherever this thread runs).
    TCPUIDResult ExecuteCPUID(int index, uint32_t leaf, uint32_t subleaf = 0) const;
    // Whether the range of `leaf` reaches that far.
    bool IsLeafSupported(uint32_t leaf) const;

private:
    void CaptureSystemInfo();
    void ReadVendorAndSignature();
    void EstimateTopology();
    void ReadBrandString();
    void DecodeCaches();
    void ReadDescriptors(uint32_t leaf, TCacheDescriptors& slots) const;
    void GatherFeatures();
    void ReadSystemDescription();
    void ApplySystemTopology();
    void ApplyProcessorSockets();
    // Socket designations of the processors present, from the firmware's
    // processor records; false when there are none to read.
    bool ReadProcessorSockets(std::vector<std::string>& designations);
    void NameProcessor();
    void NameIntel();
    void NameAmd();
    void NameCyrix();
    void NameIDT();
    void NameNexGen();
    void NameUMC();
    void NameRise();
    void NameSiS();
    void NameTransmeta();
    void LookupCodeName();
    uint32_t Level2KB() const;
    int OSProcessorNumber(int index) const;

    uint32_t FCount = 1;
    uint32_t FPC = 1;
    TCPUIDResult FfsStd, FfsStdExt, FfsExt, FfsExtL1, FfsStdPM, FfsExtPM, FfsAMDExt, FfsAMDSVM;
    int32_t FCPUType = 0;
    int32_t FBrand = 0;
    int32_t FFamily = 0, FStepping = 0, FModel = 0;
    TCpuVendor FVendor = cvNone;
    std::string FGenericName;
    bool FCPUIDSupported = false;
    std::string FMarketingName;
    TCacheDescriptors FCacheDescriptors {};
    TCPUCache FCPUCache;
    std::string FCodeName, FCPUName;
    int32_t FFamilyEx = 0, FModelEx = 0, FSteppingEx = 0;
    TCPUFeatures FCPUFeatures;
    std::string FRevision, FTech;
    uint32_t FFreq = 0;
    bool FFDIVBug = false;
    uint8_t FIndex = 0;
    std::string FSN;
    uint8_t FAPICID = 0, FLID = 0, FPID = 0;
    // Counts are wider than a byte: machines with more than 255 logical
    // processors exist.
    uint32_t FLPP = 0, FTC = 0, FCC = 0;
    TIntelBrands FIntelBrand = 0;
    uint32_t FLPC = 0, FCPP = 0;
    uint16_t FArch = 0xFFFF;
    TCPUSystemInfo FSI;
    bool FHTT = false;
    uint32_t FMCPP = 0, FMLPP = 0, FMLPC = 0;
    std::string FMCRev;
    uint32_t FCPUIDSignature = 0;
    std::string FSD;
    uint32_t FSC = 1;
    bool FWMI = true;

    // Operating-system numbers of the logical processors, captured with FSI.
    std::vector<int> FProcessors;
    // The firmware's records, read for the sockets (this component refreshes
    // before the machine component).
    std::unique_ptr<TTorvik_SMBIOS> FSMBIOS;
};
