#pragma once
// Low-level firmware access: the SMBIOS table reader with its structure index
// and typed reads, and the class-level firmware queries (firmware tables, UEFI,
// Secure Boot). Every read stays inside the table, whatever its bytes say.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class FirmwareSource;
}

using TBytes = std::vector<uint8_t>;

struct TSMBIOSHeader {
    uint8_t MajorVersion = 0;
    uint8_t MinorVersion = 0;
    uint8_t DmiRevision = 0;
    uint32_t Length = 0;  // of the structure table, bytes
};

struct TSMBIOSTableHeader {
    uint8_t Typ = 0;
    uint8_t Length = 0;  // formatted area, these four bytes included
    uint16_t Handle = 0;
};

struct TSMBIOSTable {
    TSMBIOSTableHeader Header;
    uint32_t Offset = 0;  // of the structure's first byte in the table
    std::string Name;
    int32_t Index = 0;  // ordinal among the structures of the same type
};

enum TUEFISecureBoot : uint8_t { uefisbNotPresent, uefisbDisabled, uefisbEnabled };

using TGUIDBytes = std::array<uint8_t, 16>;
using TSMBIOSArray = std::array<uint8_t, 255>;

// Class-level firmware queries. Each returns false, 0 or an empty result when
// the platform has no such source or the query fails.
class TFirmware {
public:
    // Provider signatures, first letter in the highest byte.
    static constexpr uint32_t kProviderRSMB = 0x52534D42;
    static constexpr uint32_t kProviderACPI = 0x41435049;
    // ACPI table ids, first letter in the lowest byte.
    static constexpr uint32_t kAcpiUEFI = 0x49464555;
    static constexpr uint32_t kAcpiMSDM = 0x4D44534D;

    static bool DumpSystemFirmwareTable(platform::FirmwareSource* source, uint32_t provider, uint32_t id,
                                        TBytes& table);
    static bool GetSystemFirmwareTables(platform::FirmwareSource* source, uint32_t provider,
                                        std::vector<std::string>& ids);
    static bool SMBIOS(platform::FirmwareSource* source, TSMBIOSHeader& header, TBytes& table);
    static std::string SMBIOSVersion(platform::FirmwareSource* source);
    static bool IsUEFI(platform::FirmwareSource* source);
    static TUEFISecureBoot UEFISecureBoot(platform::FirmwareSource* source);
    static TGUIDBytes UEFIGUID(platform::FirmwareSource* source);
    static std::string WindowsProductKey(platform::FirmwareSource* source);
};

// Splits the raw layout (calling method, major, minor, DMI revision, 32-bit
// length, table). A declared length beyond the bytes present is cut to them.
bool SplitRawSMBIOS(const TBytes& raw, TSMBIOSHeader& header, TBytes& table);
// The version bytes and the table behind an entry point as the kernel hands
// them out ("_SM3_", "_SM_" or legacy "_DMI_" structure, and the table bytes).
bool DecodeEntryPoint(const TBytes& entryPoint, const TBytes& table, TSMBIOSHeader& header, TBytes& result);
// The table behind the first entry point found in a memory image (or a dump
// file) that starts at physical 0xC0000. `found` tells whether an anchor was
// there at all.
TBytes FindTableInImage(const TBytes& image, TSMBIOSHeader& header, bool* found = nullptr);
// A table in the SMBIOS layout built from the identity strings that ordinary
// users may read and the decoded memory properties of the device manager.
// Empty when there is nothing to tell.
struct TIdentitySource {
    std::map<std::string, std::string> fields;      // DMI id attribute name to text
    std::map<std::string, std::string> properties;  // MEMORY_ARRAY_*, MEMORY_DEVICE_n_*
};
TBytes BuildIdentityTable(const TIdentitySource& source, TSMBIOSHeader& header);

class TSMBIOS {
public:
    explicit TSMBIOS(platform::FirmwareSource* source = nullptr) : FSource(source) {}

    void Clear();
    bool LoadFromAPI();
    bool LoadFromROM();
    bool LoadFromWMI();
    bool LoadFromRegistry();
    // The identity strings and decoded memory properties, for users who may
    // not read the raw table.
    bool LoadFromIdentity();
    bool LoadFromSystem();
    void LoadFromStream(const TBytes& stream);
    bool LoadFromFile(const std::string& fileName);
    TBytes SaveToStream() const;
    bool SaveToFile(const std::string& fileName) const;
    // Loads a table that came from anywhere else (and rebuilds the index).
    void LoadTable(const TSMBIOSHeader& header, const TBytes& table);

    TSMBIOSTable GetTable(int i) const;
    int32_t FindTableIndex(uint8_t type, int32_t ordinal) const;
    TSMBIOSTable FindTableRecord(uint8_t type, int32_t ordinal) const;
    static std::string GetTableName(uint8_t type);

    uint8_t GetAddressByteValue(uint64_t a) const;
    char GetAddressCharValue(uint64_t a) const { return static_cast<char>(GetAddressByteValue(a)); }
    uint16_t GetAddressWordValue(uint64_t a) const;
    uint32_t GetAddressDWORDValue(uint64_t a) const;
    uint64_t GetAddressQWORDValue(uint64_t a) const;
    TSMBIOSArray GetAddressArrayValue(uint64_t a, unsigned n) const;
    // String n of the string set that begins at a, as UTF-8 (each byte one
    // Latin-1 character).
    std::string GetAddressString(uint64_t a, unsigned n) const;

    // The property names of the original.
    TSMBIOSTable Tables(int i) const { return GetTable(i); }
    uint8_t ByteValue(uint64_t a) const { return GetAddressByteValue(a); }
    char CharValue(uint64_t a) const { return GetAddressCharValue(a); }
    uint16_t WordValue(uint64_t a) const { return GetAddressWordValue(a); }
    uint32_t DWORDValue(uint64_t a) const { return GetAddressDWORDValue(a); }
    uint64_t QWORDValue(uint64_t a) const { return GetAddressQWORDValue(a); }
    TSMBIOSArray ArrayValue(uint64_t a, unsigned n) const { return GetAddressArrayValue(a, n); }
    std::string StringValue(uint64_t a, unsigned n) const { return GetAddressString(a, n); }
    uint8_t MajorVersion() const { return FHeader.MajorVersion; }
    uint8_t MinorVersion() const { return FHeader.MinorVersion; }
    uint8_t DMIRevision() const { return FHeader.DmiRevision; }
    int TableCount() const { return static_cast<int>(FTables.size()); }
    uint32_t Size() const { return static_cast<uint32_t>(FData.size()); }
    const TBytes& Data() const { return FData; }
    const std::vector<TSMBIOSTable>& Index() const { return FTables; }
    const TSMBIOSHeader& Header() const { return FHeader; }

    void SetSource(platform::FirmwareSource* source) { FSource = source; }

private:
    void Walk(const TSMBIOSHeader& header, const TBytes& table);
    // The n bytes from a lie wholly inside the table.
    bool Inside(uint64_t a, uint64_t n) const;

    TBytes FData;
    TSMBIOSHeader FHeader;
    std::vector<TSMBIOSTable> FTables;
    platform::FirmwareSource* FSource = nullptr;
};
