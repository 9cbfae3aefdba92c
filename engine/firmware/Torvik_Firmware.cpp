/*
 * Gets the SMBIOS table from whichever source has it, splits it into structures and reads values
 * from them; it also answers the ACPI and UEFI queries. TFirmware asks the platform source and
 * wraps the table in an 8-byte raw header, which SplitRawSMBIOS takes off again. TSMBIOS has one
 * loader per source, and those that obtain a table end in Walk, which fills FHeader, FData and
 * FTables. Loaders clear the reader first, so a failed load leaves it empty. The address getters
 * take offsets into FData and check them against its size.
 */
#include "engine/firmware/Torvik_Firmware.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/TextUtils.h"
#include "platform/FirmwareSource.h"

namespace {

// Physical address that the first byte of a legacy image stands for: a table at 0xE1000 lies at
// image offset 0x21000.
constexpr uint32_t kLegacyImageBase = 0xC0000;
// Large enough for any dump; keeps a wrong file name from filling the memory.
constexpr std::size_t kMaxDumpFileSize = 64u << 20;
// Namespace of the variables the UEFI specification defines itself; SecureBoot is looked up in it.
constexpr const char* kEfiGlobalVariableGuid = "8be4df61-93ca-11d2-aa0d-00e098032b8c";

// These readers take little-endian values, so the bytes 34 12 give 0x1234, and return 0 when the
// value would run past the end. The table parsers lean on that instead of testing each field, but
// a 0 may therefore mean a missing field.
uint16_t Word(const TBytes& b, std::size_t p) { return p + 2 <= b.size() ? uint16_t(b[p] | b[p + 1] << 8) : 0; }
uint32_t DWord(const TBytes& b, std::size_t p)
{
    return p + 4 <= b.size() ? uint32_t(Word(b, p)) | uint32_t(Word(b, p + 2)) << 16 : 0;
}
uint64_t QWord(const TBytes& b, std::size_t p)
{
    return p + 8 <= b.size() ? uint64_t(DWord(b, p)) | uint64_t(DWord(b, p + 4)) << 32 : 0;
}
uint8_t Byte(const TBytes& b, std::size_t p) { return p < b.size() ? b[p] : 0; }

// False when the anchor would run past the end, so the scans may ask at any offset.
bool At(const TBytes& b, std::size_t p, const char* anchor)
{
    const std::size_t n = std::strlen(anchor);
    return p + n <= b.size() && std::memcmp(b.data() + p, anchor, n) == 0;
}

TBytes ToBytes(const std::string& s) { return TBytes(s.begin(), s.end()); }

// The part of the block that really exists: a count beyond the end is cut, and a start at or
// behind the end gives an empty result. Callers can pass a declared length, or simply the whole
// size, as `count`.
TBytes Slice(const TBytes& b, std::size_t from, std::size_t count)
{
    if (from >= b.size())
        return {};
    count = std::min(count, b.size() - from);
    return TBytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                  b.begin() + static_cast<std::ptrdiff_t>(from + count));
}

std::string AcpiSignature(uint32_t id)
{
    // The lowest byte is the first letter: 0x54445344 becomes "DSDT".
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((id >> (8 * i)) & 0xFF);
    return s;
}

// One row of the type name list. The list is not sorted by number, so it is searched from the top.
struct TTypeName {
    uint8_t Typ;
    const char* Name;
};

// In lookup order; the first match wins (so the second 131 is never reached).
constexpr TTypeName kTypeNames[] = {
    {0, "BIOS Information"},
    {1, "System Information"},
    {2, "Base Board Information"},
    {3, "System Enclosure or Chassis"},
    {4, "Processor Information"},
    {5, "Memory Controller Information"},
    {6, "Memory Module Information"},
    {7, "Cache Information"},
    {8, "Port Connector Information"},
    {9, "System Slots"},
    {10, "On Board Devices Information"},
    {11, "OEM Strings"},
    {12, "System Configuration Options"},
    {13, "BIOS Language Information"},
    {14, "Group Associations"},
    {15, "System Event Log"},
    {16, "Physical Memory Array"},
    {17, "Memory Device"},
    {18, "32-bit Memory Error Information"},
    {19, "Memory Array Mapped Address"},
    {20, "Memory Device Mapped Address"},
    {21, "Built-in Pointing Device"},
    {22, "Portable Battery"},
    {23, "System Reset"},
    {24, "Hardware Security"},
    {25, "System Power Controls"},
    {26, "Voltage Probe"},
    {27, "Cooling Device"},
    {28, "Temperature Probe"},
    {29, "Electrical Current Probe"},
    {30, "Out-of-Band Remote Access"},
    {31, "Boot Integrity Services (BIS) Entry Point"},
    {32, "System Boot Information"},
    {33, "64-bit Memory Error Information"},
    {34, "Management Device"},
    {35, "Management Device Component"},
    {36, "Management Device Threshold Data"},
    {37, "Memory Channel"},
    {38, "IPMI Device Information"},
    {39, "System Power Supply"},
    {40, "Additional Information"},
    {41, "On Board Devices Extended Information"},
    {42, "Management Controller Host Interface "},
    {43, "TPM Device"},
    {44, "Processor Additional Information"},
    {126, "Inactive"},
    {127, "End-of-Table"},
    {170, "Acer Hotkey Function"},
    {204, "HP ProLiant System/Rack Locator"},
    {209, "HP BIOS PXE NIC PCI and MAC Information"},
    {221, "HP BIOS iSCSI NIC PCI and MAC Information"},
    {233, "HP BIOS PXE NIC PCI and MAC Information"},
    {212, "HP 64-bit CRU Information"},
    {219, "HP ProLiant Information"},
    {131, "Intel vPro"},
    {131, "ThinkVantage Technologies feature bits"},
    {135, "Device Presence Detection bits"},
    {140, "ThinkPad Embedded Controller Program"},
};
// Pins the number of rows, so one lost or added by accident stops the build; change it together
// with the list.
static_assert(std::size(kTypeNames) == 58);

}  // namespace

// ---------------------------------------------------------------------------
// Raw layouts

bool SplitRawSMBIOS(const TBytes& raw, TSMBIOSHeader& header, TBytes& table)
{
    // Raw layout: byte 0 is not read, bytes 1 to 3 are the version, bytes 4 to 7 the table length,
    // and the table starts at byte 8. Length reports what was really there: 4096 declared with 500
    // bytes following gives 500. Without any table bytes the result is false.
    header = {};
    table.clear();
    if (raw.size() < 8)
        return false;
    header.MajorVersion = raw[1];
    header.MinorVersion = raw[2];
    header.DmiRevision = raw[3];
    const uint32_t declared = DWord(raw, 4);
    // A length beyond the bytes that follow is cut to them.
    table = Slice(raw, 8, declared);
    header.Length = static_cast<uint32_t>(table.size());
    return !table.empty();
}

// Reads the version from a separate entry point and trims the table to the size it declares. The
// anchor selects the layout, and the least size for each keeps its fields inside `ep`. An unknown
// anchor gives false with header and result empty. `result` is cleared before `table` is read, so
// they must be different objects.
bool DecodeEntryPoint(const TBytes& ep, const TBytes& table, TSMBIOSHeader& header, TBytes& result)
{
    header = {};
    result.clear();
    uint64_t limit = 0;
    if (ep.size() >= 0x18 && At(ep, 0, "_SM3_")) {
        header.MajorVersion = ep[7];
        header.MinorVersion = ep[8];
        header.DmiRevision = ep[9];
        limit = DWord(ep, 0x0C);  // the maximum size; the table ends at its type 127
    } else if (ep.size() >= 0x1F && At(ep, 0, "_SM_")) {
        header.MajorVersion = ep[6];
        header.MinorVersion = ep[7];
        header.DmiRevision = ep[0x1E];
        limit = Word(ep, 0x16);
    } else if (ep.size() >= 0x0F && At(ep, 0, "_DMI_")) {
        // A legacy entry point carries only the BCD revision.
        header.MajorVersion = ep[0x0E] >> 4;
        // Two BCD digits: 0x28 is version 2.8.
        header.MinorVersion = ep[0x0E] & 0x0F;
        limit = Word(ep, 0x06);
    } else {
        return false;
    }
    result = table;
    // Only ever shortens: a declared size of 0 or one beyond the table leaves it whole.
    if (limit > 0 && limit < result.size())
        result.resize(static_cast<std::size_t>(limit));
    header.Length = static_cast<uint32_t>(result.size());
    return !result.empty();
}

// Finds an entry point inside an image and cuts out the table it describes. The result may be
// empty although the header carries a version, and without an entry point bytes are still
// returned, taken from offset 31. A caller that needs to know the difference passes `found`.
TBytes FindTableInImage(const TBytes& b, TSMBIOSHeader& header, bool* found)
{
    header = {};
    const std::size_t n = b.size();
    enum { kNone, kSM, kLegacy, kSM3 } kind = kNone;
    std::size_t p = 0;
    // 21 bytes reach to the end of the "_DMI_" anchor, which stands 16 bytes behind "_SM_". This
    // scan has to precede the next one, which would otherwise take that inner anchor for a legacy
    // entry point.
    for (std::size_t i = 0; i + 21 <= n && kind == kNone; ++i)
        if (At(b, i, "_SM_") && At(b, i + 16, "_DMI_")) {
            kind = kSM;
            p = i;
        }
    for (std::size_t i = 0; i + 15 <= n && kind == kNone; ++i)
        if (At(b, i, "_DMI_")) {
            kind = kLegacy;
            p = i;
        }
    // 64-bit entry points exist since version 3.0; the 32-bit ones above win
    // when a firmware offers both.
    for (std::size_t i = 0; i + 0x18 <= n && kind == kNone; ++i)
        if (At(b, i, "_SM3_")) {
            kind = kSM3;
            p = i;
        }

    uint64_t address = 0;
    uint64_t length = 0;
    std::size_t follow = 31;  // where a table right behind the entry point starts
    switch (kind) {
    case kSM:
        header.MajorVersion = Byte(b, p + 6);
        header.MinorVersion = Byte(b, p + 7);
        header.DmiRevision = Byte(b, p + 30);
        length = Word(b, p + 22);
        address = DWord(b, p + 24);
        follow = p + 31;
        break;
    case kLegacy:
        // The legacy structure stands where the _DMI_ half of a 2.1 entry
        // point would; its version is the BCD revision at offset 14.
        header.MajorVersion = Byte(b, p + 14) >> 4;
        header.MinorVersion = Byte(b, p + 14) & 0x0F;
        header.DmiRevision = Byte(b, p + 14);
        length = Word(b, p + 6);
        address = DWord(b, p + 8);
        follow = p + 15;
        break;
    case kSM3: {
        header.MajorVersion = Byte(b, p + 7);
        header.MinorVersion = Byte(b, p + 8);
        header.DmiRevision = Byte(b, p + 9);
        length = DWord(b, p + 0x0C);
        address = QWord(b, p + 0x10);
        const uint8_t epLength = Byte(b, p + 6);
        // The entry point states its own length; a value outside 0x18 to 0x20 is replaced by 0x18,
        // so a damaged byte cannot push the start far off.
        follow = p + (epLength >= 0x18 && epLength <= 0x20 ? epLength : 0x18);
        break;
    }
    case kNone:
        break;
    }
    if (found)
        *found = kind != kNone;

    // The address is tried as an offset into the file, then as a physical address, and at last the
    // table is taken to follow the entry point. In a dump with the entry point at 0, address 0x20
    // is not below `follow` (31) and is used as it is. In an image of 0x40000 bytes, 0xF1000 is
    // too large for an offset and becomes 0x31000.
    std::size_t a;
    if (kind != kNone && address >= follow && address < n)
        a = static_cast<std::size_t>(address);  // a dump file: the address is a file offset
    else if (address >= kLegacyImageBase && address - kLegacyImageBase < n)
        a = static_cast<std::size_t>(address - kLegacyImageBase);
    else
        a = follow;
    if (a >= n)
        return {};
    // No declared length: take what is left, up to the largest value a 16-bit length can hold.
    if (length == 0)
        length = std::min<uint64_t>(n - a, 0xFFFF);
    TBytes table = Slice(b, a, static_cast<std::size_t>(std::min<uint64_t>(length, n - a)));
    header.Length = static_cast<uint32_t>(table.size());
    return table;
}

// ---------------------------------------------------------------------------
// Firmware queries

bool TFirmware::DumpSystemFirmwareTable(platform::FirmwareSource* source, uint32_t provider, uint32_t id,
                                        TBytes& table)
{
    // Delivers a firmware table as one block. For SMBIOS it joins entry point and table into the
    // raw layout that SplitRawSMBIOS reads, and `id` plays no part; for ACPI, `id` selects the
    // table by its signature. A missing source, another provider, an absent table or an exception
    // from the source gives false.
    table.clear();
    if (!source)
        return false;
    try {
        if (provider == kProviderRSMB) {
            const auto raw = source->smbiosTables();
            if (!raw)
                return false;
            TSMBIOSHeader h;
            TBytes t;
            if (!DecodeEntryPoint(ToBytes(raw->entryPoint), ToBytes(raw->table), h, t))
                return false;
            table = {0, h.MajorVersion, h.MinorVersion, h.DmiRevision};
            // The length goes out lowest byte first: 0x1234 is written as 34 12 00 00. It counts
            // the trimmed table, not the bytes the source delivered.
            for (int i = 0; i < 4; ++i)
                table.push_back(static_cast<uint8_t>(t.size() >> (8 * i)));
            table.insert(table.end(), t.begin(), t.end());
            return true;
        }
        if (provider == kProviderACPI) {
            const auto data = source->acpiTable(AcpiSignature(id));
            if (!data || data->empty())
                return false;
            table = ToBytes(*data);
            return true;
        }
    } catch (...) {
        // An exception may come after part of the block was written; a failure must not leave that
        // behind.
        table.clear();
    }
    return false;
}

bool TFirmware::GetSystemFirmwareTables(platform::FirmwareSource* source, uint32_t provider,
                                        std::vector<std::string>& ids)
{
    // SMBIOS has a single table, listed under an id of four zero bytes. ACPI names are cut to the
    // four-letter signature, so "SSDT1" and "SSDT2" both appear as "SSDT", and shorter names are
    // skipped. False means that nothing was listed.
    ids.clear();
    if (!source)
        return false;
    try {
        if (provider == kProviderRSMB) {
            if (source->smbiosTables())
                ids.emplace_back(4, '\0');
        } else if (provider == kProviderACPI) {
            for (const auto& name : source->acpiTableNames())
                if (name.size() >= 4)
                    ids.push_back(name.substr(0, 4));
        }
    } catch (...) {
        ids.clear();
    }
    return !ids.empty();
}

// Goes through the raw block on purpose of sharing one path: the packed header is unpacked at
// once, and its length is already that of the trimmed table.
bool TFirmware::SMBIOS(platform::FirmwareSource* source, TSMBIOSHeader& header, TBytes& table)
{
    TBytes raw;
    if (!DumpSystemFirmwareTable(source, kProviderRSMB, 0, raw))
        return false;
    return SplitRawSMBIOS(raw, header, table);
}

std::string TFirmware::SMBIOSVersion(platform::FirmwareSource* source)
{
    TBytes raw;
    if (!DumpSystemFirmwareTable(source, kProviderRSMB, 0, raw) || raw.size() < 4)
        return {};
    // Bytes 1 to 3 of the raw block, so version 3.2 with revision 0 reads "3.2.0".
    return fmt::sprintf("%d.%d.%d", raw[1], raw[2], raw[3]);
}

bool TFirmware::IsUEFI(platform::FirmwareSource* source)
{
    // A missing source and one that throws both count as no UEFI.
    try {
        return source && source->uefiFirmware();
    } catch (...) {
        return false;
    }
}

TUEFISecureBoot TFirmware::UEFISecureBoot(platform::FirmwareSource* source)
{
    if (!source)
        return uefisbNotPresent;
    std::optional<std::string> value;
    try {
        value = source->uefiVariable("SecureBoot", kEfiGlobalVariableGuid);
    } catch (...) {
    }
    if (!value || value->empty())
        return uefisbNotPresent;
    // The first byte is taken as the state, so the source has to return the variable's data alone,
    // without the attribute bytes that efivarfs puts in front. A value other than 0 or 1 is
    // reported like a missing variable.
    switch (static_cast<uint8_t>((*value)[0])) {
    case 0:
        return uefisbDisabled;
    case 1:
        return uefisbEnabled;
    default:
        return uefisbNotPresent;
    }
}

TGUIDBytes TFirmware::UEFIGUID(platform::FirmwareSource* source)
{
    // Stays all zero when the table is missing or too short to hold the identifier.
    TGUIDBytes guid {};
    TBytes table;
    // The identifier follows the 36-byte ACPI header.
    if (DumpSystemFirmwareTable(source, kProviderACPI, kAcpiUEFI, table) && table.size() >= 36 + 16)
        std::copy_n(table.begin() + 36, 16, guid.begin());
    return guid;
}

std::string TFirmware::WindowsProductKey(platform::FirmwareSource* source)
{
    TBytes table;
    if (!DumpSystemFirmwareTable(source, kProviderACPI, kAcpiMSDM, table))
        return {};
    // The key is the tail of the table, as long as offset 52 says: with a total of 85 and a key
    // length of 29 it starts at byte 56. A table too short for these fields reads as length 0 and
    // gives no key.
    const uint32_t keyLength = DWord(table, 52);
    const uint32_t total = DWord(table, 4);
    // Both limits are needed: they keep the start and the end of the copy below inside the table.
    if (total > table.size() || keyLength > total || keyLength == 0)
        return {};
    const std::string key(table.begin() + (total - keyLength), table.begin() + total);
    return Latin1ToUtf8(key.substr(0, key.find('\0')));
}

// ---------------------------------------------------------------------------
// The table reader

void TSMBIOS::Clear()
{
    FData.clear();
    FTables.clear();
    FHeader = {};
}

// Splits the table into structures. Each has a formatted area of Header.Length bytes, then its
// strings, closed by two zero bytes in a row. With a length of 27 at offset 0 and the strings "A"
// and "B", the bytes 27 to 31 are A 0 B 0 0, and the next header is read at 32. What was located
// before a damaged header stays in FTables.
void TSMBIOS::Walk(const TSMBIOSHeader& header, const TBytes& table)
{
    FHeader = header;
    FData = table;
    FTables.clear();
    const std::size_t size = FData.size();
    std::size_t pos = 0;
    // The number of zero bytes just passed; 2 means that a header starts at `pos`. It begins at 2
    // because the table opens with one.
    int zeroRun = 2;
    int endIndex = -1;
    std::map<uint8_t, int32_t> perType;
    while (pos < size) {
        if (zeroRun == 2) {
            // A header that does not fit, a formatted area shorter than its
            // own header, or one running past the end: the rest of the table
            // cannot be located, so the walk ends here.
            if (pos + 4 > size)
                break;
            TSMBIOSTable entry;
            entry.Header.Typ = FData[pos];
            entry.Header.Length = FData[pos + 1];
            entry.Header.Handle = Word(FData, pos + 2);
            if (entry.Header.Length < 4 || pos + entry.Header.Length > size)
                break;
            entry.Offset = static_cast<uint32_t>(pos);
            // OEM types get a common name here, even those that GetTableName knows; callers who
            // want the special name ask it directly.
            entry.Name = entry.Header.Typ >= 128 ? "OEM-specific" : GetTableName(entry.Header.Typ);
            // Counts within one type from 0, in table order; this is the ordinal FindTableIndex
            // looks for.
            entry.Index = perType[entry.Header.Typ]++;
            FTables.push_back(entry);
            if (entry.Header.Typ == 127) {
                endIndex = static_cast<int>(FTables.size()) - 1;
                break;
            }
            pos += entry.Header.Length;
            // Starts the count anew, so zeros inside the formatted area cannot end the structure.
            zeroRun = 0;
            if (pos >= size)
                break;
        }
        zeroRun = FData[pos] == 0 ? zeroRun + 1 : 0;
        ++pos;
    }
    if (endIndex >= 0) {
        const auto& end = FTables[static_cast<std::size_t>(endIndex)];
        // Keeps the end structure with its two closing zeros and drops what follows: at offset
        // 0x500 with length 4, FData is cut to 0x506 bytes. Without a type 127 nothing is cut.
        const std::size_t cut = std::size_t(end.Offset) + end.Header.Length + 2;
        if (cut < size)
            FData.resize(cut);
    }
}

void TSMBIOS::LoadTable(const TSMBIOSHeader& header, const TBytes& table)
{
    Clear();
    Walk(header, table);
}

// A missing source needs no test here, as TFirmware answers it with false.
bool TSMBIOS::LoadFromAPI()
{
    Clear();
    TSMBIOSHeader header;
    TBytes table;
    if (!TFirmware::SMBIOS(FSource, header, table))
        return false;
    Walk(header, table);
    return true;
}

// Searches the legacy BIOS area for an entry point and takes the table from the same image.
bool TSMBIOS::LoadFromROM()
{
    Clear();
    if (!FSource)
        return false;
    std::optional<std::string> image;
    try {
        image = FSource->legacyBiosArea();
    } catch (...) {
    }
    if (!image)
        return false;
    TSMBIOSHeader header;
    bool found = false;
    const TBytes table = FindTableInImage(ToBytes(*image), header, &found);
    // Without an entry point the bytes of the area are no table at all.
    if (!found || table.empty())
        return false;
    Walk(header, table);
    return true;
}

bool TSMBIOS::LoadFromWMI()
{
    Clear();
    if (!FSource)
        return false;
    std::optional<std::string> raw;
    try {
        raw = FSource->smbiosCopy(platform::SmbiosCopy::Management);
    } catch (...) {
    }
    if (!raw)
        return false;
    TSMBIOSHeader header;
    TBytes table;
    // The copy starts with the same 8-byte raw header, which is taken off here.
    SplitRawSMBIOS(ToBytes(*raw), header, table);
    header.Length = static_cast<uint32_t>(table.size());
    Walk(header, table);
    return true;
}

bool TSMBIOS::LoadFromRegistry()
{
    Clear();
    if (!FSource)
        return false;
    std::optional<std::string> raw;
    try {
        raw = FSource->smbiosCopy(platform::SmbiosCopy::Registry);
    } catch (...) {
    }
    // An absent or empty copy fails, which lets LoadFromSystem go on to the identity fields.
    if (!raw || raw->empty())
        return false;
    TSMBIOSHeader header;
    TBytes table;
    SplitRawSMBIOS(ToBytes(*raw), header, table);
    Walk(header, table);
    return true;
}

// Builds a table out of the single identity values when no real one can be had. A field the source
// does not have is simply left out of the map, while an exception gives up the whole attempt.
bool TSMBIOS::LoadFromIdentity()
{
    Clear();
    if (!FSource)
        return false;
    TIdentitySource identity;
    try {
        static const char* const kFields[] = {
            "bios_vendor",   "bios_version",      "bios_date",       "bios_release",   "ec_firmware_release",
            "sys_vendor",    "product_name",      "product_version", "product_serial", "product_uuid",
            "product_sku",   "product_family",    "board_vendor",    "board_name",     "board_version",
            "board_serial",  "board_asset_tag",   "chassis_vendor",  "chassis_type",   "chassis_version",
            "chassis_serial", "chassis_asset_tag",
        };
        for (const char* name : kFields)
            if (auto value = FSource->dmiField(name))
                identity.fields[name] = *value;
        identity.properties = FSource->dmiDeviceProperties();
    } catch (...) {
        return false;
    }
    TSMBIOSHeader header;
    const TBytes table = BuildIdentityTable(identity, header);
    if (table.empty())
        return false;
    Walk(header, table);
    return true;
}

bool TSMBIOS::LoadFromSystem()
{
    // The first loader that succeeds ends the chain, so the order is the order of preference. The
    // identity fields come last, since their table is put together here and not the firmware's
    // own.
    return LoadFromAPI() || LoadFromROM() || LoadFromWMI() || LoadFromRegistry() || LoadFromIdentity();
}

// Accepts the format of SaveToStream and, failing that, a firmware dump that is searched for an
// entry point. A stream of one byte or none leaves the reader empty.
void TSMBIOS::LoadFromStream(const TBytes& stream)
{
    Clear();
    if (stream.size() <= 1)
        return;
    std::string magic;
    // Stops at the zero byte behind the six letters; a seventh letter in its place makes the word
    // differ, and the stream is treated as a dump.
    for (std::size_t i = 0; i < 7 && i < stream.size() && stream[i] != 0; ++i)
        magic += static_cast<char>(stream[i]);
    TSMBIOSHeader header;
    TBytes table;
    if (SameText(magic, "SMBIOS")) {
        header.MajorVersion = Byte(stream, 7);
        header.MinorVersion = Byte(stream, 8);
        header.DmiRevision = Byte(stream, 9);
        // The saved header is 16 bytes long. Its table count is not read, because Walk counts the
        // structures again.
        table = Slice(stream, 16, stream.size());
        header.Length = static_cast<uint32_t>(table.size());
    } else {
        table = FindTableInImage(stream, header);
    }
    Walk(header, table);
}

// True means that the file was read, not that it held a table; TableCount tells that.
bool TSMBIOS::LoadFromFile(const std::string& fileName)
{
    Clear();
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const auto size = in.tellg();
    // Tested before the buffer is allocated; a stream that cannot tell its size reports -1 and
    // fails here too.
    if (size < 0 || static_cast<std::size_t>(size) > kMaxDumpFileSize)
        return false;
    in.seekg(0);
    TBytes bytes(static_cast<std::size_t>(size));
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size))
        return false;
    LoadFromStream(bytes);
    return true;
}

TBytes TSMBIOS::SaveToStream() const
{
    if (FData.empty())
        return {};
    // Seven bytes of name with its zero, three of version, two of table count and four zeros make
    // the 16 bytes LoadFromStream skips. The count is little-endian: 300 tables are written as 2C
    // 01.
    TBytes out = {'S', 'M', 'B', 'I', 'O', 'S', 0, FHeader.MajorVersion, FHeader.MinorVersion, FHeader.DmiRevision};
    const auto count = static_cast<uint16_t>(FTables.size());
    out.push_back(static_cast<uint8_t>(count & 0xFF));
    out.push_back(static_cast<uint8_t>(count >> 8));
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), FData.begin(), FData.end());
    return out;
}

bool TSMBIOS::SaveToFile(const std::string& fileName) const
{
    const TBytes bytes = SaveToStream();
    // Returns before the file is opened, so saving an empty reader does not truncate an existing
    // file.
    if (bytes.empty())
        return false;
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// An index out of range gives a default record, which FindTableRecord relies on when its search
// returns -1.
TSMBIOSTable TSMBIOS::GetTable(int i) const
{
    if (i < 0 || i >= TableCount())
        return {};
    return FTables[static_cast<std::size_t>(i)];
}

// `ordinal` counts from 0 within the type: type 17 with ordinal 1 is the second memory device. The
// result is a position in the whole list, or -1.
int32_t TSMBIOS::FindTableIndex(uint8_t type, int32_t ordinal) const
{
    for (std::size_t i = 0; i < FTables.size(); ++i)
        if (FTables[i].Header.Typ == type && FTables[i].Index == ordinal)
            return static_cast<int32_t>(i);
    return -1;
}

TSMBIOSTable TSMBIOS::FindTableRecord(uint8_t type, int32_t ordinal) const
{
    return GetTable(FindTableIndex(type, ordinal));
}

std::string TSMBIOS::GetTableName(uint8_t type)
{
    for (const auto& entry : kTypeNames)
        if (entry.Typ == type)
            return entry.Name;
    return "Unknown";
}

// Whether `n` bytes from `a` lie in the table. Comparing with the rest of the table avoids a + n,
// which could wrap for a huge address: of 100 bytes, address 98 leaves 2 and fails for n = 4.
bool TSMBIOS::Inside(uint64_t a, uint64_t n) const { return a <= FData.size() && FData.size() - a >= n; }

uint8_t TSMBIOS::GetAddressByteValue(uint64_t a) const { return Inside(a, 1) ? FData[a] : 0; }

uint16_t TSMBIOS::GetAddressWordValue(uint64_t a) const
{
    return Inside(a, 2) ? Word(FData, static_cast<std::size_t>(a)) : 0;
}

uint32_t TSMBIOS::GetAddressDWORDValue(uint64_t a) const
{
    return Inside(a, 4) ? DWord(FData, static_cast<std::size_t>(a)) : 0;
}

uint64_t TSMBIOS::GetAddressQWORDValue(uint64_t a) const
{
    return Inside(a, 8) ? QWord(FData, static_cast<std::size_t>(a)) : 0;
}

// Copies at most 255 bytes. A range that runs past the end gives all zeros, not the part that
// exists.
TSMBIOSArray TSMBIOS::GetAddressArrayValue(uint64_t a, unsigned n) const
{
    TSMBIOSArray out {};
    n = std::min<unsigned>(n, 255);
    if (Inside(a, n))
        std::copy_n(FData.begin() + static_cast<std::ptrdiff_t>(a), n, out.begin());
    return out;
}

// Returns string number `n` of the set that starts at `a`, the first byte behind a structure's
// formatted area. Numbers start at 1, and 0 means no string. With "AB", "CD" and n = 2, the first
// zero byte raises the count to 2, C and D are collected, and the next zero ends the walk. A
// number beyond the set gives an empty text.
std::string TSMBIOS::GetAddressString(uint64_t a, unsigned n) const
{
    if (n == 0)
        return {};
    std::string text;
    unsigned count = 1;
    std::size_t length = 0;  // of the string being walked
    for (uint64_t pos = a; pos < FData.size(); ++pos) {
        const uint8_t b = FData[pos];
        if (b == 0) {
            // An empty string ends the string set: the numbers behind it
            // belong to the next structure.
            if (length == 0)
                break;
            if (++count > n)
                break;
            length = 0;
            continue;
        }
        ++length;
        if (count == n)
            text += static_cast<char>(b);
    }
    return Latin1ToUtf8(text);
}
