/*
 * Decodes a machine's SMBIOS tables into typed fields and lists. RefreshData loads the tables from
 * the host's firmware source and LoadFromFile loads them from a saved file; both clear the old
 * values and then run DecodeReader, which calls the decoders in a fixed order. The decoders visit
 * structures through First or ForEach and read them through TRecord, which turns missing fields
 * into 0 or empty text. The indexed getters then hand out copies from the decoded lists, and the
 * summary methods at the end derive totals and descriptions from the same data.
 */
#include "engine/firmware/Zel_SMBIOS.h"

#include <fmt/printf.h>

#include <algorithm>

#include "engine/core/TextUtils.h"

std::string EnumMemberName(const TEnumInfo& info, int ordinal)
{
    // An ordinal may come straight from a firmware code and lie outside the enum, so the range is
    // checked before the lookup. The slot itself is checked too, because building a std::string
    // from a null pointer is undefined.
    if (!info.Names || ordinal < 0 || ordinal >= info.Count || !info.Names[ordinal])
        return {};
    return info.Names[ordinal];
}

// The ordinal is the SMBIOS code less one: code 0x1A is ordinal 25, which gives "DDR4". The
// reserved entries hold their positions so that the texts after them stay aligned with their
// codes.
std::string MemoryDeviceTypeText(int ordinal)
{
    static const char* const kTexts[] = {
        "Other",  "Unknown", "DRAM",   "EDRAM",  "VRAM",    "SRAM",        "RAM",         "ROM",
        "FLASH",  "EEPROM",  "FEPROM", "EPROM",  "CDRAM",   "3DRAM",       "SDRAM",       "SGRAM",
        "RDRAM",  "DDR",     "DDR2",   "DDR 2FB-DIMM", "Reserved15h", "Reserved16h", "Reserved17h", "DDR3",
        "FBD2",   "DDR4",    "LPDDR",  "LPDDR2", "LPDDR3",  "LPDDR4",      "Logical non-volatile device",
        "HBM (High Bandwidth Memory)", "HBM2 (High Bandwidth Memory Generation 2)", "DDR5", "LPDDR5", "HBM3",
        "MRDIMM",
    };
    static_assert(std::size(kTexts) == kTSMBIOS_MemoryDeviceTypeCount);
    if (ordinal < 0 || ordinal >= kTSMBIOS_MemoryDeviceTypeCount)
        return {};
    return kTexts[ordinal];
}

// The decoders turn raw codes into enum ordinals by subtracting fixed amounts, so the enums must
// keep these sizes. The highest slot code, 0xC6, becomes 198 - 121 = 77, the last of 78 slot
// types. A changed member count stops the build here, which is the cue to check that arithmetic
// too.
static_assert(kTSMBIOS_ChassisCount == 29);
static_assert(kTSMBIOS_BIOSCharCount == 30);
static_assert(kTSMBIOS_UpgradeCount == 87);
static_assert(kTSMBIOS_MemoryDeviceTypeCount == 37);
static_assert(kTSMBIOS_MemoryTypeDetailCount == 16);
static_assert(kTSMBIOS_SlotTypeCount == 78);
static_assert(kTSMBIOS_ConnectorTypeCount == 42);
static_assert(kTSMBIOS_PortTypeCount == 37);

namespace {

// Reads the fields of one structure. A field that does not lie wholly inside
// the structure's formatted area reads as 0 or empty: bytes beyond it belong
// to the string set or to the next structure.
class TRecord {
public:
    // The length comes from the structure's own header and bounds every field read below.
    TRecord(const TSMBIOS& reader, const TSMBIOSTable& table)
        : R(reader), FOffset(table.Offset), FLength(table.Header.Length)
    {
    }
    uint8_t Length() const { return FLength; }
    // The whole field has to end inside the formatted area. With a length of 0x12, the byte at
    // 0x11 is present (0x12 <= 0x12), the byte at 0x12 is not, and a word at 0x11 counts as absent
    // although its first byte would fit.
    bool Has(unsigned o, unsigned width) const { return o + width <= FLength; }
    uint8_t Byte(unsigned o) const { return Has(o, 1) ? R.GetAddressByteValue(uint64_t(FOffset) + o) : 0; }
    uint16_t Word(unsigned o) const { return Has(o, 2) ? R.GetAddressWordValue(uint64_t(FOffset) + o) : 0; }
    uint32_t DWord(unsigned o) const { return Has(o, 4) ? R.GetAddressDWORDValue(uint64_t(FOffset) + o) : 0; }
    uint64_t QWord(unsigned o) const { return Has(o, 8) ? R.GetAddressQWORDValue(uint64_t(FOffset) + o) : 0; }
    std::string Str(unsigned o) const
    {
        // The field holds a string number, not text. Number 0, which is also what an absent field
        // reads as, means no string; other numbers are looked up in the string set that starts
        // right after the formatted area.
        const uint8_t n = Byte(o);
        return n == 0 ? std::string() : R.GetAddressString(uint64_t(FOffset) + FLength, n);
    }
    // String number n of the structure, counted from 1.
    std::string StrNo(unsigned n) const { return R.GetAddressString(uint64_t(FOffset) + FLength, n); }

private:
    // Held by reference, so a record must not outlive its reader. First and ForEach create records
    // as temporaries for the length of one callback.
    const TSMBIOS& R;
    uint32_t FOffset;
    uint8_t FLength;
};

// Returns a copy of the element, or a default-constructed T when the index is negative or past the
// end. The indexed getters rely on this and do no checks of their own, so a caller needs the
// list's count to tell a missing entry from one with default values.
template <typename T>
T At(const std::vector<T>& v, int i)
{
    if (i < 0 || i >= static_cast<int>(v.size()))
        return T {};
    return v[static_cast<std::size_t>(i)];
}

// Many SMBIOS codes count from 1 while the enums count from 0. A raw 0, which an absent field also
// gives, wraps to 255; that lies beyond the enum sizes asserted above, so it is not mistaken for
// the first member.
uint8_t Minus1(uint8_t raw) { return static_cast<uint8_t>(raw - 1); }

}  // namespace

// Host() can be used in the initializer because the base class is constructed before FReader.
TTorvik_SMBIOS::TTorvik_SMBIOS(TTorvik_Component* owner, platform::Host* host)
    : TTorvik_Component(owner, host), FReader(std::make_unique<TSMBIOS>(Host().firmware.get()))
{
}

TTorvik_SMBIOS::~TTorvik_SMBIOS() = default;

// Resets the decoded values only. FReader keeps its loaded tables, so VersionString still reports
// their version after a Clear, and FDA is not changed. The lists have to be emptied here because
// the decoders append to them; decoding twice without a Clear would double the entries.
void TTorvik_SMBIOS::Clear()
{
    FMBMod.clear();
    FSysMan.clear();
    FSysMod.clear();
    FBIOSdate.clear();
    FBIOSVendor.clear();
    FBIOSVersion.clear();
    FBIOSSize = 0;
    FBIOSMajor = FBIOSMinor = FBIOSECFMajor = FBIOSECFMinor = 0;
    FSysVer.clear();
    FSysSN.clear();
    FMBSN.clear();
    FMBMan.clear();
    FMBVer.clear();
    FCHSN.clear();
    FCHVer.clear();
    FCHMan.clear();
    FCHMod = smchUnknown;
    FSysUUID.clear();
    FProc.clear();
    FMemMod.clear();
    FMemDev.clear();
    FPort.clear();
    FSlot.clear();
    FCache.clear();
    FOBD.clear();
    FOBDX.clear();
    FTP.clear();
    FCD.clear();
    FCP.clear();
    FVP.clear();
    FTPM.clear();
    FBat.clear();
    FMD.clear();
    FMCSC = 0;
    FMCSI = FMCCI = smisUnknown;
    FMCMS = 0;
    FMCSS = 0;
    FMCST = 0;
    FMCSV = 0;
    FMCCH.clear();
    FMCEECC = 0;
    FCHAT.clear();
    FMBAT.clear();
    FMBLIC.clear();
    FBIOSChars = 0;
    FPMALoc = pmalUnknown;
    FPMAUse = pmauUnknown;
    FPMAECT = pmaectUnknown;
    FPMAMC = 0;
    FPMADN = 0;
    FSPSPUG = 0;
    FSPSLoc.clear();
    FSPSDN.clear();
    FSPSMan.clear();
    FSPSSN.clear();
    FSPSATN.clear();
    FSPSMPN.clear();
    FSPSRL.clear();
    FSPSMPC = FSPSChars = FSPSIVPH = FSPSCDH = FSPSICPH = 0;
    FHP204 = {};
    FHP209.clear();
    FHP221.clear();
    FHWS = {};  // all four "unknown" (3)
    FOEMStrings.clear();
    FMBT = FMBNOCOH = 0;
    FMBCH = 0;
    FMBCOH.clear();
    FCHCE.clear();
    FCHSS = FCHPSS = FCHNOPC = 0;
    FCHSKU.clear();
    FCHBUS = FCHCEC = 0;
    FCHOEM = 0;
    FCHH = FCHTS = 0;
    FSCO.clear();
    FBIOSILC = FBIOSCLI = 0;
    FBIOSLangs.clear();
    FCHRH = FCHRT = 0;
}

void TTorvik_SMBIOS::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    // The source is set again on each refresh, so the reader follows the firmware object that the
    // host holds now.
    FReader->SetSource(Host().firmware.get());
    try {
        FReader->LoadFromSystem();
    } catch (...) {
        // A failed load empties the reader, so the decoders find no leftover structures and the
        // fields stay as Clear left them.
        FReader->Clear();
    }
    DecodeReader();
    FDA = true;
}

// Unlike RefreshData, this catches nothing: an exception from the reader reaches the caller, with
// the old values already cleared and FDA not touched.
void TTorvik_SMBIOS::LoadFromFile(const std::string& AFilename)
{
    Clear();
    FReader->LoadFromFile(AFilename);
    DecodeReader();
    FDA = true;
}

// Expects cleared fields and a loaded reader. DecodeSystem has to run before DecodeHPRecords,
// which tests the system maker that DecodeSystem stores. The other decoders do not read each
// other's results.
void TTorvik_SMBIOS::DecodeReader()
{
    DecodeBIOS();
    DecodeSystem();
    DecodeBaseBoard();
    DecodeChassis();
    DecodeProcessors();
    DecodeMemoryController();
    DecodeMemoryModules();
    DecodeCaches();
    DecodePorts();
    DecodeSlots();
    DecodeOnBoardDevices();
    DecodeOEMStrings();
    DecodeConfigurationOptions();
    DecodeBIOSLanguages();
    DecodeMemoryArray();
    DecodeMemoryDevices();
    DecodeBatteries();
    DecodeHardwareSecurity();
    DecodeProbes();
    DecodeCoolingDevices();
    DecodeManagementDevices();
    DecodePowerSupply();
    DecodeOnBoardDevicesEx();
    DecodeTPMDevices();
    DecodeHPRecords();
}

namespace {

// Every structure of a type, in table order (the order of its ordinals).
template <typename F>
void ForEach(const TSMBIOS& r, uint8_t type, F&& fn)
{
    // Structures with a header length of 0 have no formatted area to read, so they are skipped and
    // add no entry to the lists.
    for (const TSMBIOSTable& t : r.Index())
        if (t.Header.Typ == type && t.Header.Length != 0)
            fn(TRecord(r, t));
}

// Visits just the first structure of a type and does nothing when there is none. If that one has
// length 0, later structures of the type are not tried, so the fields keep their cleared values.
template <typename F>
void First(const TSMBIOS& r, uint8_t type, F&& fn)
{
    const int32_t i = r.FindTableIndex(type, 0);
    if (i >= 0) {
        const TSMBIOSTable t = r.GetTable(i);
        if (t.Header.Length != 0)
            fn(TRecord(r, t));
    }
}

}  // namespace

void TTorvik_SMBIOS::DecodeBIOS()
{
    First(*FReader, 0, [&](const TRecord& s) {
        FBIOSVendor = s.Str(0x04);
        FBIOSVersion = s.Str(0x05);
        FBIOSdate = s.Str(0x08);
        const uint64_t c = s.QWord(0x0A);
        // Bit 3 says that the characteristics are not supported, so the other bits are read only
        // when it is clear. Bits 4 to 19 move down to flags 0 to 15, for example bit 7 (PCI) to
        // flag 3, and bit 31 gets a flag of its own.
        if (!(c & (1u << 3))) {
            for (int b = 4; b <= 19; ++b)
                if (c & (uint64_t(1) << b))
                    FBIOSChars |= TSMBIOS_BIOSChars(1) << (b - 4);
            if (c & (uint64_t(1) << 31))
                FBIOSChars |= TSMBIOS_BIOSChars(1) << smbcNECPC98;
        }
        // The two extension bytes are present only in longer structures. Bit 0 of the first lands
        // on smbcACPI and bit 0 of the second on smbcBIOSBootSpec, so the enum members after each
        // of these must stay in bit order.
        if (s.Length() > 0x12) {
            const uint8_t x = s.Byte(0x12);
            for (int b = 0; b < 8; ++b)
                if (x & (1u << b))
                    FBIOSChars |= TSMBIOS_BIOSChars(1) << (smbcACPI + b);
        }
        if (s.Length() > 0x13) {
            const uint8_t x = s.Byte(0x13);
            for (int b = 0; b < 5; ++b)
                if (x & (1u << b))
                    FBIOSChars |= TSMBIOS_BIOSChars(1) << (smbcBIOSBootSpec + b);
        }
        FBIOSMajor = s.Byte(0x14);
        FBIOSMinor = s.Byte(0x15);
        FBIOSECFMajor = s.Byte(0x16);
        FBIOSECFMinor = s.Byte(0x17);
        FBIOSSize = 0;
        // The size byte counts 64 KB blocks less one: 0x7F gives 128 * 65536 = 8388608 bytes. A
        // value of 0xFF refers to the extended word, whose low 14 bits are megabytes, or gigabytes
        // when bit 14 is set; 0x0020 there gives 33554432 bytes.
        if (s.Byte(0x09) == 0xFF) {
            const uint16_t e = s.Word(0x18);
            FBIOSSize = uint64_t(e & 0x3FFF) * 1048576;
            if (e & (1u << 14))
                FBIOSSize *= 1024;
        }
        // Also reached when the byte is 0xFF but the extended word is absent or zero; the result
        // is then 256 * 65536 bytes, which is 16 MB.
        if (FBIOSSize == 0)
            FBIOSSize = (uint64_t(s.Byte(0x09)) + 1) * 65536;
    });
}

void TTorvik_SMBIOS::DecodeSystem()
{
    First(*FReader, 1, [&](const TRecord& s) {
        FSysMan = s.Str(0x04);
        FSysMod = s.Str(0x05);
        FSysVer = s.Str(0x06);
        FSysSN = s.Str(0x07);
        // The 16 bytes become 32 hex digits in the order they are stored, without dashes and
        // without swapping the first three groups. Without a UUID field the text stays empty.
        if (s.Length() > 8) {
            FSysUUID.clear();
            for (unsigned i = 0; i < 16; ++i)
                FSysUUID += fmt::sprintf("%02X", s.Byte(0x08 + i));
        }
    });
}

void TTorvik_SMBIOS::DecodeBaseBoard()
{
    First(*FReader, 2, [&](const TRecord& s) {
        FMBMan = s.Str(0x04);
        FMBMod = s.Str(0x05);
        FMBVer = s.Str(0x06);
        FMBSN = s.Str(0x07);
        FMBAT = s.Str(0x08);
        // The handle list has as many entries as the count byte says. Handles that would lie
        // beyond the formatted area are added as 0, so FMBCOH always matches FMBNOCOH in length
        // here.
        if (s.Length() > 9) {
            FMBLIC = s.Str(0x0A);
            FMBCH = s.Word(0x0B);
            FMBT = s.Byte(0x0D);
            FMBNOCOH = s.Byte(0x0E);
            for (unsigned i = 0; i < FMBNOCOH; ++i)
                FMBCOH.push_back(s.Word(0x0F + 2 * i));
        }
    });
}

void TTorvik_SMBIOS::DecodeChassis()
{
    const uint8_t major = FReader->MajorVersion();
    const uint8_t minor = FReader->MinorVersion();
    First(*FReader, 3, [&](const TRecord& s) {
        // Bit 7 is not part of the chassis type and is masked off first: 0x8A becomes 0x0A and
        // then ordinal 9.
        FCHMod = static_cast<TSMBIOS_Chassis>(Minus1(s.Byte(0x05) & 0x7F));
        FCHMan = s.Str(0x04);
        FCHVer = s.Str(0x06);
        FCHSN = s.Str(0x07);
        FCHAT = s.Str(0x08);
        FCHBUS = s.Byte(0x09);
        FCHPSS = s.Byte(0x0A);
        FCHTS = s.Byte(0x0B);
        FCHSS = s.Byte(0x0C);
        // This leaves only the lambda. A short structure keeps the fields read so far, and the
        // later ones stay cleared.
        if (s.Length() <= 0x0D)
            return;
        FCHOEM = s.DWord(0x0D);
        if (s.Length() > 0x11) {
            FCHH = s.Byte(0x11);
            FCHNOPC = s.Byte(0x12);
        }
        // n elements of m bytes each sit in the middle of the structure and push the later fields
        // back, so both values are needed further down. They stay 0 when the structure is too
        // short to hold them.
        unsigned n = 0, m = 0;
        if (s.Length() > 0x13) {
            FCHCEC = s.Byte(0x13);
            n = FCHCEC;
            m = s.Byte(0x14);
            // With an element length of 0 nothing is added, so FCHCEC can be larger than the
            // number of stored elements.
            if (n != 0 && m != 0)
                for (unsigned i = 0; i < n; ++i) {
                    TBytes element;
                    for (unsigned j = 0; j < m; ++j)
                        element.push_back(s.Byte(0x15 + i * m + j));
                    FCHCE.push_back(element);
                }
        }
        // The SKU string number follows the variable part: with 2 elements of 3 bytes it is at
        // 0x15 + 6 = 0x1B. It needs version 2.7 or later, and the two rack fields behind it need
        // 3.9.
        if ((major == 2 && minor > 6) || major > 2)
            FCHSKU = s.Str(0x15 + n * m);
        if ((major == 3 && minor > 8) || major > 3) {
            FCHRT = s.Byte(0x16 + n * m);
            FCHRH = s.Byte(0x17 + n * m);
        }
    });
}

void TTorvik_SMBIOS::DecodeProcessors()
{
    const uint8_t major = FReader->MajorVersion();
    const uint8_t minor = FReader->MinorVersion();
    ForEach(*FReader, 4, [&](const TRecord& s) {
        TSMBIOS_Processor p;
        p.Typ = s.Byte(0x05);
        p.Family = s.Byte(0x06);
        const uint8_t v = s.Byte(0x11);
        // With bit 7 set, the other bits are the voltage in tenths: 0x8C is 140 - 128 = 12, so 1.2
        // V. Otherwise the low bits name supported voltages, and the first match in the order 5,
        // 3.3, 2.9 is taken.
        if (v & 0x80)
            p.Voltage = (v - 128) / 10.0;
        else if (v & 0x01)
            p.Voltage = 5;
        else if (v & 0x02)
            p.Voltage = 3.3;
        else if (v & 0x04)
            p.Voltage = 2.9;
        p.Upgrade = static_cast<TSMBIOS_Upgrade>(Minus1(s.Byte(0x19)));
        p.ExternalClock = s.Word(0x12);
        p.Frequency = s.Word(0x16);
        p.Socket = s.Str(0x04);
        p.Manufacturer = s.Str(0x07);
        p.Version = s.Str(0x10);
        // True from version 2.3 on; the inner test adds the core and thread fields from 2.5 on.
        if (major > 2 || minor > 2) {
            p.SerialNumber = s.Str(0x20);
            p.AssetTag = s.Str(0x21);
            p.PartNumber = s.Str(0x22);
            if ((major == 2 && minor > 4) || major > 2) {
                p.CoreCount = s.Byte(0x23);
                p.CoreEnabled = s.Byte(0x24);
                p.ThreadCount = s.Byte(0x25);
                p.Flags = s.Word(0x26);
                p.Family2 = s.Word(0x28);
            }
        }
        // The wider counts replace the byte counts only where they are present.
        if ((major == 3 && minor > 4) || major > 3) {
            // The byte counts cannot hold more than 255. A word of 0x0180 here gives 384 cores,
            // while a structure that ends earlier keeps the byte value instead of being
            // overwritten with 0.
            if (s.Has(0x2A, 2))
                p.CoreCount = s.Word(0x2A);
            if (s.Has(0x2C, 2))
                p.CoreEnabled = s.Word(0x2C);
            if (s.Has(0x2E, 2))
                p.ThreadCount = s.Word(0x2E);
        }
        if ((major == 3 && minor > 5) || major > 3)
            p.ThreadEnabled = s.Word(0x30);
        if ((major == 3 && minor > 7) || major > 3)
            p.SocketType = s.Str(0x32);
        // A processor without a version text is named after its position in the list, so the first
        // one becomes "Processor_0". The size is taken before the entry is added.
        if (Trim(p.Version).empty())
            p.Version = fmt::sprintf("Processor_%d", FProc.size());
        FProc.push_back(p);
    });
}

void TTorvik_SMBIOS::DecodeSlots()
{
    // Folds the version into one number for the tests below: 2.6 is 26, 3.2 is 32 and 3.4 is 34.
    const int v = FReader->MajorVersion() * 10 + FReader->MinorVersion();
    ForEach(*FReader, 9, [&](const TRecord& s) {
        TSMBIOS_Slot slot;
        slot.Designation = s.Str(0x04);
        if (Trim(slot.Designation).empty())
            slot.Designation = fmt::sprintf("Slot_%d", FSlot.size());
        const uint8_t t = s.Byte(0x05);
        // The slot codes come in separate ranges that are packed into consecutive ordinals. 0x27
        // gives 38, 0xA0 gives 160 - 120 = 40, 0xB6 gives 62, and 0xB8 gives 184 - 121 = 63,
        // because 0xB7 has no member. Codes outside these ranges become 255.
        if (t >= 0x01 && t <= 0x27)
            slot.Typ = static_cast<TSMBIOS_SlotType>(t - 1);
        else if (t == 0x30)
            slot.Typ = smstCXLFlexBus;
        else if (t >= 0xA0 && t <= 0xB6)
            slot.Typ = static_cast<TSMBIOS_SlotType>(t - 120);
        else if (t >= 0xB8 && t <= 0xC6)
            slot.Typ = static_cast<TSMBIOS_SlotType>(t - 121);
        else
            slot.Typ = static_cast<TSMBIOS_SlotType>(255);
        slot.DataBus = static_cast<TSMBIOS_DataBusType>(Minus1(s.Byte(0x06)));
        slot.Usage = static_cast<TSMBIOS_SlotUsage>(Minus1(s.Byte(0x07)));
        slot.Length = static_cast<TSMBIOS_SlotLength>(Minus1(s.Byte(0x08)));
        slot.ID = s.Word(0x09);
        if (v > 25) {
            slot.SegmentGroup = s.Word(0x0D);
            slot.BusNumber = s.Byte(0x0F);
            // One byte holds both numbers, the device in the upper five bits and the function in
            // the lower three: 0x1A is device 3, function 2.
            slot.DevNumber = s.Byte(0x10) >> 3;
            slot.FuncNumber = s.Byte(0x10) & 0x07;
        }
        unsigned n = 0;
        if (v > 31) {
            slot.DataBusWidth = s.Byte(0x11);
            n = s.Byte(0x12);
            // A peer group takes 5 bytes. If the structure cannot hold as many as it claims, all
            // of them are dropped, and the fields that follow are then looked for at their
            // positions without groups.
            if (s.Length() < 5 * n + 0x13)
                n = 0;
            slot.PeerGroupingCount = static_cast<uint8_t>(n);
            for (unsigned i = 0; i < n; ++i) {
                TPeerGroup g;
                g.Segment = s.Word(0x13 + 5 * i);
                g.Bus = s.Byte(0x15 + 5 * i);
                g.DevFun = s.Byte(0x16 + 5 * i);
                g.DataBusWidth = s.Byte(0x17 + 5 * i);
                slot.PeerGroups.push_back(g);
            }
        }
        if (v > 33) {
            // These fields come after the peer groups: with one group the info byte moves from
            // 0x13 to 0x18.
            slot.Info = s.Byte(0x13 + 5 * n);
            slot.PhysWidth = s.Byte(0x14 + 5 * n);
            slot.Pitch = s.Word(0x15 + 5 * n);
        }
        FSlot.push_back(slot);
    });
}

void TTorvik_SMBIOS::DecodeMemoryArray()
{
    const uint8_t major = FReader->MajorVersion();
    const uint8_t minor = FReader->MinorVersion();
    First(*FReader, 16, [&](const TRecord& s) {
        // Codes 0xA0 to 0xA3 follow directly on the ordinary ones: 0xA0 is 160 - 150 = 10, right
        // after code 0x0A, which gives ordinal 9.
        const uint8_t loc = s.Byte(0x04);
        FPMALoc = loc >= 0xA0 && loc <= 0xA3 ? static_cast<TSMBIOS_PMALocation>(loc - 150)
                                             : static_cast<TSMBIOS_PMALocation>(Minus1(loc));
        FPMAUse = static_cast<TSMBIOS_PMAUse>(Minus1(s.Byte(0x05)));
        FPMAECT = static_cast<TSMBIOS_PMAErrorCorrectionType>(Minus1(s.Byte(0x06)));
        FPMAMC = s.DWord(0x07);
        // The value 0x80000000 means that the capacity is in the 64-bit field at 0x0F. That field
        // is used only from version 2.7 on and when it is present; otherwise the marker value
        // itself stays in FPMAMC.
        if (FPMAMC == 0x80000000 && ((major > 1 && minor > 6) || major > 2) && s.Has(0x0F, 8))
            FPMAMC = static_cast<int64_t>(s.QWord(0x0F));
        FPMADN = s.Word(0x0D);
    });
}

void TTorvik_SMBIOS::DecodeMemoryDevices()
{
    const uint8_t major = FReader->MajorVersion();
    const uint8_t minor = FReader->MinorVersion();
    // Each flag stands for a version in which structure type 17 grew: 2.3, 2.7, 3.2 and 3.7.
    // Fields of a newer version than the tables declare keep the defaults of the entry.
    const bool v23 = (major > 1 && minor > 2) || major > 2;
    const bool v27 = (major > 1 && minor > 6) || major > 2;
    const bool v32 = (major > 2 && minor > 1) || major > 3;
    const bool v37 = (major == 3 && minor > 6) || major > 3;
    ForEach(*FReader, 17, [&](const TRecord& s) {
        TSMBIOS_MemoryDevice d;
        d.TotalWidth = s.Word(0x08);
        d.DataWidth = s.Word(0x0A);
        d.Size = s.Word(0x0C);
        // Bit 15 selects the unit of the 16-bit size: set means kilobytes, clear means megabytes.
        // 0x8200 is 512 KB, or 524288 bytes, and 0x2000 is 8192 MB. An empty socket has size 0.
        d.SizeB = (d.Size & 0x8000) ? uint64_t(d.Size & 0x7FFF) * 1024 : uint64_t(d.Size) * 1048576;
        d.FormFactor = static_cast<TSMBIOS_MemoryFormFactor>(Minus1(s.Byte(0x0E)));
        for (char c : s.Str(0x10))
            if (static_cast<unsigned char>(c) >= 32)
                d.DeviceLocator += c;
        d.BankLocator = s.Str(0x11);
        uint8_t dt = s.Byte(0x12);
        // Removes the high bit from the type code, so 0x9A is treated as 0x1A and becomes ordinal
        // 25.
        if (dt > 128)
            dt = static_cast<uint8_t>(dt - 128);
        d.Device = static_cast<TSMBIOS_MemoryDeviceType>(Minus1(dt));
        d.TypeDetails = s.Word(0x13);
        d.Speed = 0;
        d.Manufacturer.clear();
        d.SerialNumber.clear();
        d.AssetTag.clear();
        d.PartNumber.clear();
        if (v23) {
            d.MaxSpeed = s.Word(0x15);
            d.Manufacturer = s.Str(0x17);
            d.SerialNumber = s.Str(0x18);
            d.AssetTag = s.Str(0x19);
            d.PartNumber = s.Str(0x1A);
        }
        if (v27) {
            // 0x7FFF marks a size too large for the word; the real one is in the 32-bit field, in
            // megabytes. 32768 there gives 34359738368 bytes. Both Size and SizeB are replaced, so
            // they stay consistent.
            if (d.Size == 0x7FFF && s.Has(0x1C, 4)) {
                d.Size = s.DWord(0x1C);
                d.SizeB = uint64_t(d.Size) * 1048576;
            }
            d.Speed = s.Word(0x20);
            d.MinimumVoltage = s.Word(0x22);
            d.MaximumVoltage = s.Word(0x24);
            d.ConfiguredVoltage = s.Word(0x26);
        }
        if (v32) {
            d.MemoryTechnology = static_cast<TSMBIOS_MemoryTechnology>(s.Byte(0x28));
            d.OperatingModeCapability = s.Word(0x29);
            d.FirmwareVersion = s.Str(0x2B);
            d.ModuleManufacturerID = s.Word(0x2C);
            d.ModuleProductID = s.Word(0x2E);
            d.SubsystemControllerManufacturerID = s.Word(0x30);
            d.SubsystemControllerProductID = s.Word(0x32);
            d.NonVolatileSize = static_cast<int64_t>(s.QWord(0x34));
            d.VolatileSize = static_cast<int64_t>(s.QWord(0x3C));
            d.CacheSize = static_cast<int64_t>(s.QWord(0x44));
            d.LogicalSize = static_cast<int64_t>(s.QWord(0x4C));
            d.ExtendedSpeed = s.DWord(0x54);
            d.ExtendedConfiguredMemorySpeed = s.DWord(0x58);
        }
        if (v37) {
            d.PMIC0ManufacturerID = s.Word(0x5C);
            d.PMIC0RevisionNumber = s.Word(0x5E);
            d.RCDManufacturerID = s.Word(0x60);
            d.RCDRevisionNumber = s.Word(0x62);
        }
        FMemDev.push_back(d);
    });
}

// ---- the auxiliary types

void TTorvik_SMBIOS::DecodeMemoryController()
{
    // The controller fields exist once, so with several such structures the last one wins. The
    // handle list is cleared on each visit so that it belongs to the same structure as the count.
    ForEach(*FReader, 5, [&](const TRecord& s) {
        FMCSI = static_cast<TSMBIOS_InterleaveSupport>(Minus1(s.Byte(0x06)));
        FMCCI = static_cast<TSMBIOS_InterleaveSupport>(Minus1(s.Byte(0x07)));
        const uint8_t n = s.Byte(0x08);
        // The byte is a power of two: 8 gives 256. Exponents of 16 and more do not fit the 16-bit
        // result and are stored as 0.
        FMCMS = n < 16 ? static_cast<uint16_t>(1u << n) : 0;
        FMCSS = static_cast<TSMBIOS_MemorySpeeds>(s.Word(0x09) & 0x1F);
        FMCST = static_cast<TSMBIOS_MemoryTypes>(s.Word(0x0B) & 0x7FF);
        FMCSV = static_cast<TSMBIOS_Voltages>(s.Byte(0x0D) & 0x07);
        FMCSC = s.Byte(0x0E);
        FMCCH.clear();
        for (unsigned i = 0; i < FMCSC; ++i)
            FMCCH.push_back(s.Word(0x0F + 2 * i));
        // The error-correction byte comes after the handle list: with 4 handles it is at 0x0F + 8
        // = 0x17.
        FMCEECC = s.Byte(0x0F + 2u * FMCSC);
    });
}

void TTorvik_SMBIOS::DecodeMemoryModules()
{
    ForEach(*FReader, 6, [&](const TRecord& s) {
        TSMBIOS_MemoryModule m;
        m.Socket = s.Str(0x04);
        m.Speed = s.Byte(0x06);
        m.Types = static_cast<TSMBIOS_MemoryTypes>(s.Word(0x07) & 0x7FF);
        // The low seven bits are a power of two in megabytes, so 8 gives 256. The special codes
        // 0x7D to 0x7F carry no size and become 0, and so does any exponent of 32 or more, for
        // which the shift would be undefined.
        const uint8_t n = s.Byte(0x09) & 0x7F;
        if (n == 0x7D || n == 0x7E || n == 0x7F || n >= 32)
            m.Size = 0;
        else
            m.Size = uint32_t(1) << n;
        FMemMod.push_back(m);
    });
}

void TTorvik_SMBIOS::DecodeCaches()
{
    ForEach(*FReader, 7, [&](const TRecord& s) {
        TSMBIOS_Cache c;
        c.Designation = s.Str(0x04);
        if (Trim(c.Designation).empty())
            c.Designation = fmt::sprintf("Cache_%d", FCache.size());
        // Sizes are in kilobytes. With bit 15 set the unit is 64 KB: 0x8010 is 16 * 64 = 1024 KB.
        const auto size = [](uint16_t w) { return (w & 0x8000) ? uint32_t(w & 0x7FFF) * 64 : uint32_t(w); };
        c.MaxSize = size(s.Word(0x07));
        c.InstalledSize = size(s.Word(0x09));
        const uint16_t sram = s.Word(0x0D);
        // The field is a bit set but only one type is kept, the highest bit that is set: bits 3
        // and 5 together give ordinal 5.
        for (int b = 0; b <= 6; ++b)
            if (sram & (1u << b))
                c.SRAMType = static_cast<TSMBIOS_SRAMType>(b);
        // Shorter structures end before speed, type and associativity, so those get explicit
        // unknown values in the else branch.
        if (s.Length() > 0x0F) {
            const uint8_t a = s.Byte(0x12);
            c.Associativity = a >= 1 && a <= 14 ? static_cast<TSMBIOS_CacheAssociativity>(a - 1) : caUnknown;
            const uint8_t t = s.Byte(0x11);
            c.Typ = t >= 1 && t <= 5 ? static_cast<TSMBIOS_CacheType>(t - 1) : ctUnknown;
            c.Speed = s.Byte(0x0F);
        } else {
            c.Associativity = caUnknown;
            c.Typ = ctUnknown;
            c.Speed = 0;
        }
        FCache.push_back(c);
    });
}

namespace {
TSMBIOS_ConnectorType ConnectorOf(uint8_t raw)
{
    // Codes up to 0x9F are used as ordinals directly, since this table starts at 0. The range 0xA0
    // to 0xA4 moves down to 36 to 40, and 0xFF maps to the "other" member.
    if (raw == 0xFF)
        return smctOther;
    if (raw >= 0xA0 && raw <= 0xA4)
        return static_cast<TSMBIOS_ConnectorType>(raw - 124);
    return static_cast<TSMBIOS_ConnectorType>(raw);
}

TSMBIOS_PortType PortTypeOf(uint8_t raw)
{
    // Works like ConnectorOf with a different offset: 0xA0 becomes 160 - 126 = 34 and 0xA1 becomes
    // 35.
    if (raw == 0xFF)
        return smptOther;
    if (raw > 0x2F)
        return static_cast<TSMBIOS_PortType>(raw - 126);
    return static_cast<TSMBIOS_PortType>(raw);
}
}  // namespace

void TTorvik_SMBIOS::DecodePorts()
{
    ForEach(*FReader, 8, [&](const TRecord& s) {
        TSMBIOS_Port p;
        p.InternalDesignator = s.Str(0x04);
        p.InternalConnector = ConnectorOf(s.Byte(0x05));
        p.ExternalDesignator = s.Str(0x06);
        // Only the external designator gets a substitute name; the internal one may stay empty.
        if (Trim(p.ExternalDesignator).empty())
            p.ExternalDesignator = fmt::sprintf("PortSlot_%d", FPort.size());
        p.ExternalConnector = ConnectorOf(s.Byte(0x07));
        p.Typ = PortTypeOf(s.Byte(0x08));
        FPort.push_back(p);
    });
}

void TTorvik_SMBIOS::DecodeOnBoardDevices()
{
    ForEach(*FReader, 10, [&](const TRecord& s) {
        // There is no count field. After the 4-byte header each device takes two bytes, so a
        // length of 10 means 3 devices, and one structure can add several entries to FOBD.
        const unsigned n = s.Length() >= 4 ? (s.Length() - 4u) / 2 : 0;
        for (unsigned i = 0; i < n; ++i) {
            TSMBIOS_OnBoardDevice d;
            uint8_t b = s.Byte(0x04 + 2 * i);
            d.Status = (b & 0x80) != 0;
            // Bit 7 is the enabled flag and was saved in Status above, so it is removed before the
            // type is decoded: 0x83 is an enabled device of code 3, ordinal 2.
            if (b > 128)
                b = static_cast<uint8_t>(b - 128);
            d.Typ = b <= 16 ? static_cast<TSMBIOS_OnBoardDeviceType>(Minus1(b)) : obdOther;
            d.DeviceName = s.Str(0x05 + 2 * i);
            FOBD.push_back(d);
        }
    });
}

void TTorvik_SMBIOS::DecodeOEMStrings()
{
    First(*FReader, 11, [&](const TRecord& s) {
        const uint8_t c = s.Byte(0x04);
        // String numbers start at 1, so the loop runs from 1 up to and including the count.
        for (unsigned i = 1; i <= c; ++i)
            FOEMStrings.push_back(s.StrNo(i));
    });
}

void TTorvik_SMBIOS::DecodeConfigurationOptions()
{
    First(*FReader, 12, [&](const TRecord& s) {
        const uint8_t c = s.Byte(0x04);
        for (unsigned i = 1; i <= c; ++i)
            FSCO.push_back(s.StrNo(i));
    });
}

void TTorvik_SMBIOS::DecodeBIOSLanguages()
{
    First(*FReader, 13, [&](const TRecord& s) {
        FBIOSILC = s.Byte(0x04);
        // The current language is itself a string number counted from 1, while FBIOSLangs is
        // indexed from 0: language 2 is entry 1 of the list.
        FBIOSCLI = s.Byte(0x15);
        for (unsigned i = 1; i <= FBIOSILC; ++i)
            FBIOSLangs.push_back(s.StrNo(i));
    });
}

void TTorvik_SMBIOS::DecodeBatteries()
{
    ForEach(*FReader, 22, [&](const TRecord& s) {
        TSMBIOS_Battery b;
        b.Location = Trim(s.Str(0x04));
        b.Manufacturer = Trim(s.Str(0x05));
        b.ManufacturerDate = Trim(s.Str(0x06));
        b.SerialNumber = Trim(s.Str(0x07));
        b.DeviceName = Trim(s.Str(0x08));
        b.DeviceChemistry = static_cast<TSMBIOS_DeviceChemistry>(Minus1(s.Byte(0x09)));
        b.DesignCapacity = s.Word(0x0A);
        b.DesignVoltage = s.Word(0x0C);
        b.SBDSVersionNumber = Trim(s.Str(0x0E));
        b.MaxErrorInBatData = s.Byte(0x0F);
        b.SBDSSerialNumber = s.Word(0x10);
        b.SBDSManufactureDate = s.Word(0x12);
        b.SBDSDeviceChemistry = Trim(s.Str(0x14));
        b.DesignCapacityMultiplier = s.Byte(0x15);
        b.OEMSpec = s.DWord(0x16);
        FBat.push_back(b);
    });
}

void TTorvik_SMBIOS::DecodeHardwareSecurity()
{
    First(*FReader, 24, [&](const TRecord& s) {
        // Without the settings byte the cleared values have to stay. Reading it anyway would give
        // 0 and replace all four "unknown" states.
        if (!s.Has(0x04, 1))
            return;
        // Four two-bit settings share the byte, highest pair first: 0x1B (00 01 10 11) gives 0, 1,
        // 2 and 3.
        const uint8_t b = s.Byte(0x04);
        FHWS.PowerOnPassword = (b >> 6) & 3;
        FHWS.KeyboardPassword = (b >> 4) & 3;
        FHWS.AdministratorPassword = (b >> 2) & 3;
        FHWS.FrontPanelReset = b & 3;
    });
}

namespace {

TSMBIOS_StatusType StatusOf(uint8_t b)
{
    // The status is in the upper three bits and the low five belong to the location or type: 0x63
    // has status code 3, ordinal 2. Codes 0 and 7 count as unknown.
    const int s = b >> 5;
    return s >= 1 && s <= 6 ? static_cast<TSMBIOS_StatusType>(s - 1) : stUnknown;
}

// Voltage and current probes: codes 1 to 11.
uint8_t ProbeLocationOf(uint8_t b)
{
    const int k = b & 0x1F;
    return k >= 1 && k <= 11 ? static_cast<uint8_t>(k - 1) : 0;
}

// Temperature probes have no member for the memory-module code 8.
uint8_t TempLocationOf(uint8_t b)
{
    const int k = b & 0x1F;
    if (k >= 1 && k <= 7)
        return static_cast<uint8_t>(k - 1);
    // Skipping code 8 shifts the later codes by one more: 7 gives 6 and 9 gives 7. Codes without a
    // member fall back to 0.
    if (k >= 9 && k <= 15)
        return static_cast<uint8_t>(k - 2);
    return 0;
}

uint8_t CoolingOf(uint8_t b)
{
    // Codes 1 to 9 are consecutive, while 0x10 and 0x11 lie apart and are mapped by name. Anything
    // else gives 0.
    const int k = b & 0x1F;
    if (k >= 1 && k <= 9)
        return static_cast<uint8_t>(k - 1);
    if (k == 0x10)
        return cdActiveCooling;
    if (k == 0x11)
        return cdPassiveCooling;
    return 0;
}

// The three probe types share one layout and differ only in their location codes, so the caller
// passes the matching decoding function. The result is cast to the location enum of the probe
// type.
template <typename TProbe, typename F>
TProbe ReadProbe(const TRecord& s, F location)
{
    TProbe p;
    p.Description = Trim(s.Str(0x04));
    const uint8_t b = s.Byte(0x05);
    p.Status = StatusOf(b);
    p.Location = static_cast<decltype(p.Location)>(location(b));
    p.Max = s.Word(0x06);
    p.Min = s.Word(0x08);
    p.Resolution = s.Word(0x0A);
    p.Tolerance = s.Word(0x0C);
    p.Accuracy = s.Word(0x0E);
    // The nominal value lies behind the OEM field, and structures that end before it report 0.
    p.NominalValue = s.Length() > 0x14 ? s.Word(0x14) : 0;
    return p;
}

}  // namespace

void TTorvik_SMBIOS::DecodeProbes()
{
    // Types 26, 28 and 29 fill separate lists, so one visit serves all three.
    ForEach(*FReader, 26,
            [&](const TRecord& s) { FVP.push_back(ReadProbe<TSMBIOS_VoltageProbe>(s, ProbeLocationOf)); });
    ForEach(*FReader, 28,
            [&](const TRecord& s) { FTP.push_back(ReadProbe<TSMBIOS_TemperatureProbe>(s, TempLocationOf)); });
    ForEach(*FReader, 29,
            [&](const TRecord& s) { FCP.push_back(ReadProbe<TSMBIOS_CurrentProbe>(s, ProbeLocationOf)); });
}

void TTorvik_SMBIOS::DecodeCoolingDevices()
{
    ForEach(*FReader, 27, [&](const TRecord& s) {
        TSMBIOS_CoolingDevice c;
        c.TemperatureProbeHandle = s.Word(0x04);
        const uint8_t b = s.Byte(0x06);
        c.Status = StatusOf(b);
        c.Typ = static_cast<TSMBIOS_CoolingType>(CoolingOf(b));
        c.GroupUnit = s.Byte(0x07);
        c.NominalSpeed = s.Word(0x0C);
        c.Description = Trim(s.Str(0x0E));
        FCD.push_back(c);
    });
}

void TTorvik_SMBIOS::DecodeManagementDevices()
{
    ForEach(*FReader, 34, [&](const TRecord& s) {
        TSMBIOS_ManagementDevice m;
        m.Description = Trim(s.Str(0x04));
        m.Typ = s.Byte(0x05);
        m.Address = s.DWord(0x06);
        m.AddressType = s.Byte(0x0A);
        FMD.push_back(m);
    });
}

void TTorvik_SMBIOS::DecodePowerSupply()
{
    First(*FReader, 39, [&](const TRecord& s) {
        FSPSPUG = s.Byte(0x04);
        FSPSLoc = Trim(s.Str(0x05));
        FSPSDN = Trim(s.Str(0x06));
        FSPSMan = Trim(s.Str(0x07));
        FSPSSN = Trim(s.Str(0x08));
        FSPSATN = Trim(s.Str(0x09));
        FSPSMPN = Trim(s.Str(0x0A));
        FSPSRL = Trim(s.Str(0x0B));
        FSPSMPC = s.Word(0x0C);
        FSPSChars = s.Word(0x0E);
        FSPSIVPH = s.Word(0x10);
        FSPSCDH = s.Word(0x12);
        FSPSICPH = s.Word(0x14);
    });
}

void TTorvik_SMBIOS::DecodeOnBoardDevicesEx()
{
    ForEach(*FReader, 41, [&](const TRecord& s) {
        TSMBIOS_OnBoardDeviceEx d;
        d.DeviceName = Trim(s.Str(0x04));
        const uint8_t b = s.Byte(0x05);
        d.Status = (b & 0x80) != 0;
        const uint8_t k = b & 0x7F;
        d.Typ = k <= 16 ? static_cast<TSMBIOS_OnBoardDeviceType>(Minus1(k)) : obdUnknown;
        d.Instance = s.Byte(0x06);
        d.SegmentGroupNumber = s.Word(0x07);
        d.BusNumber = s.Byte(0x09);
        // Packed as in DecodeSlots, with the device in the upper five bits and the function in the
        // lower three.
        d.DeviceNumber = s.Byte(0x0A) >> 3;
        d.FunctionNumber = s.Byte(0x0A) & 0x07;
        FOBDX.push_back(d);
    });
}

void TTorvik_SMBIOS::DecodeTPMDevices()
{
    ForEach(*FReader, 43, [&](const TRecord& s) {
        TSMBIOS_TPMDevice t;
        std::string vendor;
        // The vendor ID is four raw characters in the structure itself, not a string number, so it
        // is read byte by byte and converted to UTF-8 afterwards.
        for (unsigned i = 0; i < 4; ++i)
            vendor += static_cast<char>(s.Byte(0x04 + i));
        t.VendorID = Latin1ToUtf8(vendor);
        t.MajorSpecVersion = s.Byte(0x08);
        t.MinorSpecVersion = s.Byte(0x09);
        t.FirmwareVersion1 = s.DWord(0x0A);
        t.FirmwareVersion2 = s.DWord(0x0E);
        t.Description = Trim(s.Str(0x12));
        t.Chars = static_cast<int64_t>(s.QWord(0x13));
        t.OEMDef = s.DWord(0x1B);
        FTPM.push_back(t);
    });
}

void TTorvik_SMBIOS::DecodeHPRecords()
{
    // Types 204, 209 and 221 are in the range left to vendors, so their layout is known only for
    // this maker's machines. On others the same numbers can mean something else, and the records
    // are not decoded.
    const std::string m = FSysMan;
    if (!(SameText(m, "HP") || SameText(m, "HPE") || SameText(m, "Hewlett-Packard") ||
          SameText(m, "Hewlett Packard Enterprise")))
        return;
    // FHP204 is a single record, so with several structures of this type the last one remains.
    ForEach(*FReader, 204, [&](const TRecord& s) {
        FHP204.RackName = Trim(s.Str(0x04));
        FHP204.EnclosureName = Trim(s.Str(0x05));
        FHP204.EnclosureModel = Trim(s.Str(0x06));
        FHP204.ServerBay = Trim(s.Str(0x07));
        FHP204.EnclosureBays = s.Byte(0x08);
        FHP204.BaysFilled = s.Byte(0x09);
        FHP204.EnclosureSerial = Trim(s.Str(0x0A));
    });
    // Reads one 8-byte record: device number, bus number and six address bytes printed as hex
    // pairs with colons. The caller passes the offset at which the record starts.
    const auto nic = [](const TRecord& s, unsigned o) {
        TSMBIOS_HP_221 r;
        r.DevNo = s.Byte(o);
        r.BusNo = s.Byte(o + 1);
        r.MAC = fmt::sprintf("%02X:%02X:%02X:%02X:%02X:%02X", s.Byte(o + 2), s.Byte(o + 3), s.Byte(o + 4),
                             s.Byte(o + 5), s.Byte(o + 6), s.Byte(o + 7));
        return r;
    };
    // Two records per structure; a structure too short for the second one
    // holds only the first.
    const auto nics = [&](const TRecord& s, std::vector<TSMBIOS_HP_221>& into) {
        into.push_back(nic(s, 0x04));
        // The second record occupies 0x0C to 0x13, so the structure must be at least 0x14 bytes
        // long.
        if (s.Has(0x0C, 8))
            into.push_back(nic(s, 0x0C));
    };
    ForEach(*FReader, 209, [&](const TRecord& s) { nics(s, FHP209); });
    ForEach(*FReader, 221, [&](const TRecord& s) { nics(s, FHP221); });
}

// ---- getters and derived values

uint16_t TTorvik_SMBIOS::MainBoardContainedObjectHandles(int i) const { return At(FMBCOH, i); }
TBytes TTorvik_SMBIOS::ChassisContainedElements(int i) const { return At(FCHCE, i); }
TSMBIOS_Processor TTorvik_SMBIOS::Processor(int i) const { return At(FProc, i); }
TSMBIOS_MemoryDevice TTorvik_SMBIOS::MemoryDevice(int i) const { return At(FMemDev, i); }
TSMBIOS_Slot TTorvik_SMBIOS::SystemSlot(int i) const { return At(FSlot, i); }
uint16_t TTorvik_SMBIOS::MemCtrlConfigurationHandles(int i) const { return At(FMCCH, i); }
TSMBIOS_MemoryModule TTorvik_SMBIOS::MemoryModule(int i) const { return At(FMemMod, i); }
TSMBIOS_Cache TTorvik_SMBIOS::Cache(int i) const { return At(FCache, i); }
TSMBIOS_Port TTorvik_SMBIOS::Port(int i) const { return At(FPort, i); }
TSMBIOS_OnBoardDevice TTorvik_SMBIOS::OnBoardDevice(int i) const { return At(FOBD, i); }
TSMBIOS_OnBoardDeviceEx TTorvik_SMBIOS::OnBoardDeviceEx(int i) const { return At(FOBDX, i); }
TSMBIOS_Battery TTorvik_SMBIOS::Battery(int i) const { return At(FBat, i); }
TSMBIOS_VoltageProbe TTorvik_SMBIOS::VoltageProbe(int i) const { return At(FVP, i); }
TSMBIOS_TemperatureProbe TTorvik_SMBIOS::TemperatureProbe(int i) const { return At(FTP, i); }
TSMBIOS_CurrentProbe TTorvik_SMBIOS::CurrentProbe(int i) const { return At(FCP, i); }
TSMBIOS_CoolingDevice TTorvik_SMBIOS::CoolingDevice(int i) const { return At(FCD, i); }
TSMBIOS_ManagementDevice TTorvik_SMBIOS::ManagementDevice(int i) const { return At(FMD, i); }
TSMBIOS_TPMDevice TTorvik_SMBIOS::TPMDevice(int i) const { return At(FTPM, i); }
// The index counts network records, not structures: one structure can supply two neighbouring
// entries. This getter serves type 209 and the next one type 221.
TSMBIOS_HP_221 TTorvik_SMBIOS::HPBIOSPXENICPCIMACInfo(int i) const { return At(FHP209, i); }
TSMBIOS_HP_221 TTorvik_SMBIOS::HPBIOSiSCINICPCIMACInfo(int i) const { return At(FHP221, i); }

// Adds up the byte sizes of the memory devices. Empty sockets add nothing; two modules of 16384 MB
// give 34359738368.
uint64_t TTorvik_SMBIOS::InstalledMemory() const
{
    uint64_t total = 0;
    for (const auto& d : FMemDev)
        total += d.SizeB;
    return total;
}

// Takes the type of the first populated socket as the type of the whole machine, and is empty when
// no device has a size.
std::string TTorvik_SMBIOS::MemoryType() const
{
    for (const auto& d : FMemDev)
        if (d.Size != 0)
            return MemoryDeviceTypeText(d.Device);
    return {};
}

std::string TTorvik_SMBIOS::SystemString() const
{
    const std::string version = Trim(FSysVer);
    std::string result;
    // A version text that contains a space is taken as a descriptive name and preferred over the
    // model; otherwise the model is used, and the version only if there is no model.
    if (version.find(' ') != std::string::npos)
        result = version;
    else if (!Trim(FSysMod).empty())
        result = Trim(FSysMod);
    else
        result = version;
    const std::string maker = Trim(FSysMan);
    // The maker is put in front unless the text already contains it. Maker "Acme", model "A100"
    // and version "1.0" give "Acme A100". The comparison is case-sensitive.
    if (!maker.empty() && result.find(maker) == std::string::npos)
        result = maker + " " + result;
    return result;
}

std::string TTorvik_SMBIOS::VersionString() const
{
    // The version comes from the reader, not from decoded fields, in the form
    // major.minor.revision.
    return fmt::sprintf("%d.%d.%d", FReader->MajorVersion(), FReader->MinorVersion(), FReader->DMIRevision());
}

std::string TTorvik_SMBIOS::WindowsProductKey() const
{
    // Asks the host's firmware source directly, so the result describes the host and not the
    // tables loaded by LoadFromFile.
    return TFirmware::WindowsProductKey(Host().firmware.get());
}
