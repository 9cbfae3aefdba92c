// A table in the SMBIOS layout made from what an ordinary user may read: the
// firmware's identity strings and the memory properties that the device
// manager decoded from the real table. The decoder then reads it like any
// other table, so such a user still sees board, BIOS, system, chassis and the
// memory modules.
//
// Only what is known goes in: structures are as short as their known fields
// allow, unknown codes are the "Unknown" codes of the format.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/TextUtils.h"
#include "engine/firmware/Torvik_Firmware.h"

namespace {

// The version whose structure layouts are written below.
constexpr uint8_t kMajor = 3;
// Goes out with kMajor in the returned header. The structure lengths and offsets in
// BuildIdentityTable belong to this pair, so raise the numbers together with the layouts.
constexpr uint8_t kMinor = 2;

// One structure in the making: a formatted area of fixed length plus its string set. The setters
// fill the area in place by offset, and AppendTo writes both parts behind whatever the table
// already holds.
class TStructureWriter {
public:
    // The area starts zeroed, so a field that is not set later reads as 0 or as string number 0.
    // The length must be at least 4, because the header takes offsets 0 to 3.
    TStructureWriter(uint8_t type, uint8_t length, uint16_t handle) : FArea(length, 0)
    {
        FArea[0] = type;
        FArea[1] = length;
        SetWord(2, handle);
    }
    // The wider setters and SetString end up here, so at() checks each of their bytes: an offset
    // past the declared length throws std::out_of_range instead of spilling into the strings.
    void SetByte(std::size_t o, uint8_t v) { FArea.at(o) = v; }
    // Low byte first, whatever the host's byte order: 0xFFFE at offset 6 gives FE at 6 and FF at
    // 7.
    void SetWord(std::size_t o, uint16_t v)
    {
        SetByte(o, static_cast<uint8_t>(v));
        SetByte(o + 1, static_cast<uint8_t>(v >> 8));
    }
    void SetDWord(std::size_t o, uint32_t v)
    {
        SetWord(o, static_cast<uint16_t>(v));
        SetWord(o + 2, static_cast<uint16_t>(v >> 16));
    }
    void SetQWord(std::size_t o, uint64_t v)
    {
        SetDWord(o, static_cast<uint32_t>(v));
        SetDWord(o + 4, static_cast<uint32_t>(v >> 32));
    }
    // The string's number goes to offset o; an empty text stays number 0.
    void SetString(std::size_t o, const std::string& text)
    {
        // A zero byte ends a string in the set. One left inside the text would split it in two and
        // shift the numbers of the strings after it.
        std::string s;
        for (char c : text)
            if (c != '\0')
                s += c;
        // A string number is one byte and 0 means no string, so 255 strings are the limit; a
        // further one is dropped and its field stays 0.
        if (s.empty() || FStrings.size() >= 255)
            return;
        FStrings.push_back(s);
        // Numbers count from 1, so the size after the push is the new string's number.
        SetByte(o, static_cast<uint8_t>(FStrings.size()));
    }
    // Writes the area, then each string with its own zero, then one more zero that closes the set.
    // With the strings "A" and "BC" the tail is 41 00 42 43 00 00.
    void AppendTo(TBytes& table) const
    {
        table.insert(table.end(), FArea.begin(), FArea.end());
        for (const auto& s : FStrings) {
            table.insert(table.end(), s.begin(), s.end());
            table.push_back(0);
        }
        // Without strings, two zeros must still follow the area, since a reader finds the next
        // structure by looking for the double zero.
        if (FStrings.empty())
            table.push_back(0);
        table.push_back(0);
    }

private:
    TBytes FArea;
    // The position decides the number, so strings must keep the order of the SetString calls.
    // Equal texts are stored twice.
    std::vector<std::string> FStrings;
};

// A missing key and a blank value both come back as an empty text; Has tells them apart.
std::string Get(const std::map<std::string, std::string>& m, const std::string& key)
{
    const auto it = m.find(key);
    return it == m.end() ? std::string() : Trim(it->second);
}

bool Has(const std::map<std::string, std::string>& m, const std::string& key) { return m.count(key) != 0; }

// Accepts the text just when the whole of it is one number in the given base. On failure `value`
// keeps what it held, and callers rely on that for their defaults.
bool ParseUnsigned(const std::string& text, uint64_t& value, int base = 10)
{
    const std::string t = Trim(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for this one.
    errno = 0;
    const unsigned long long v = std::strtoull(t.c_str(), &end, base);
    // strtoull takes "-1" and wraps it to the largest value, hence the look at the sign. The test
    // on *end turns down trailing text such as "12 MB".
    if (errno != 0 || !end || *end != '\0' || t[0] == '-')
        return false;
    value = v;
    return true;
}

// "5.14" into its two bytes; 0xFF each when unknown.
void ParseRelease(const std::string& text, uint8_t& major, uint8_t& minor)
{
    // Both bytes are set before any check and replaced together at the end, so half a release
    // never appears: "5" and "5.300" both give 0xFF, 0xFF.
    major = minor = 0xFF;
    const auto dot = text.find('.');
    uint64_t a = 0, b = 0;
    if (dot == std::string::npos || !ParseUnsigned(text.substr(0, dot), a) ||
        !ParseUnsigned(text.substr(dot + 1), b) || a > 0xFF || b > 0xFF)
        return;
    major = static_cast<uint8_t>(a);
    minor = static_cast<uint8_t>(b);
}

// The kernel prints the UUID of a version 2.6+ table with its first three
// fields in little-endian order; the table holds them that way.
bool ParseUuid(const std::string& text, uint8_t out[16])
{
    std::string hex;
    for (char c : text)
        if (c != '-')
            hex += c;
    // 16 bytes make 32 digits once the dashes are gone; where the dashes stood does not matter.
    if (hex.size() != 32)
        return false;
    // Decoded into a local copy first, so that `out` stays untouched when a later digit pair is
    // bad.
    uint8_t canonical[16];
    for (int i = 0; i < 16; ++i) {
        uint64_t v = 0;
        if (!ParseUnsigned(hex.substr(static_cast<std::size_t>(2 * i), 2), v, 16))
            return false;
        canonical[i] = static_cast<uint8_t>(v);
    }
    // Swaps the first field of four bytes and the next two of two bytes each; the last eight keep
    // their order. Text 00112233-4455-6677-8899... is stored as 33 22 11 00 55 44 77 66 88 99...
    static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i)
        out[i] = canonical[order[i]];
    return true;
}

// Code of a name in a table of names indexed by code; `fallback` when the
// name is not there (the device manager writes "<OUT OF SPEC>" for codes it
// does not know).
uint8_t CodeOf(const std::string& text, const std::vector<std::pair<uint8_t, const char*>>& names, uint8_t fallback)
{
    // Goes through the list in order, so several names may share one code.
    for (const auto& [code, name] : names)
        if (SameText(text, name))
            return code;
    return fallback;
}

// The codes jump from 0x0A to 0xA0, which is why the lists hold pairs instead of using the
// position as the code.
const std::vector<std::pair<uint8_t, const char*>> kArrayLocations = {
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "System Board Or Motherboard"},
    {0x04, "ISA Add-on Card"},
    {0x05, "EISA Add-on Card"},
    {0x06, "PCI Add-on Card"},
    {0x07, "MCA Add-on Card"},
    {0x08, "PCMCIA Add-on Card"},
    {0x09, "Proprietary Add-on Card"},
    {0x0A, "NuBus"},
    {0xA0, "PC-98/C20 Add-on Card"},
    {0xA1, "PC-98/C24 Add-on Card"},
    {0xA2, "PC-98/E Add-on Card"},
    {0xA3, "PC-98/Local Bus Add-on Card"},
    {0xA4, "CXL Flexbus 1.0"},
};

const std::vector<std::pair<uint8_t, const char*>> kErrorCorrections = {
    {0x01, "Other"},   {0x02, "Unknown"},        {0x03, "None"}, {0x04, "Parity"},
    {0x05, "Single-bit ECC"}, {0x06, "Multi-bit ECC"}, {0x07, "CRC"},
};

const std::vector<std::pair<uint8_t, const char*>> kFormFactors = {
    {0x01, "Other"},  {0x02, "Unknown"},          {0x03, "SIMM"},         {0x04, "SIP"},
    {0x05, "Chip"},   {0x06, "DIP"},              {0x07, "ZIP"},          {0x08, "Proprietary Card"},
    {0x09, "DIMM"},   {0x0A, "TSOP"},             {0x0B, "Row Of Chips"}, {0x0C, "RIMM"},
    {0x0D, "SODIMM"}, {0x0E, "SRIMM"},            {0x0F, "FB-DIMM"},      {0x10, "Die"},
    {0x11, "CAMM"},   {0x12, "CUDIMM"},           {0x13, "CSODIMM"},
};

// The texts must match what the device manager prints, as CodeOf compares whole names. Codes 0x16
// and 0x17 have no entry here.
const std::vector<std::pair<uint8_t, const char*>> kDeviceTypes = {
    {0x01, "Other"},
    {0x02, "Unknown"},
    {0x03, "DRAM"},
    {0x04, "EDRAM"},
    {0x05, "VRAM"},
    {0x06, "SRAM"},
    {0x07, "RAM"},
    {0x08, "ROM"},
    {0x09, "Flash"},
    {0x0A, "EEPROM"},
    {0x0B, "FEPROM"},
    {0x0C, "EPROM"},
    {0x0D, "CDRAM"},
    {0x0E, "3DRAM"},
    {0x0F, "SDRAM"},
    {0x10, "SGRAM"},
    {0x11, "RDRAM"},
    {0x12, "DDR"},
    {0x13, "DDR2"},
    {0x14, "DDR2 FB-DIMM"},
    {0x15, "Reserved"},
    {0x18, "DDR3"},
    {0x19, "FBD2"},
    {0x1A, "DDR4"},
    {0x1B, "LPDDR"},
    {0x1C, "LPDDR2"},
    {0x1D, "LPDDR3"},
    {0x1E, "LPDDR4"},
    {0x1F, "Logical non-volatile device"},
    {0x20, "HBM"},
    {0x21, "HBM2"},
    {0x22, "DDR5"},
    {0x23, "LPDDR5"},
    {0x24, "HBM3"},
    {0x25, "MRDIMM"},
};

// Code 0x07 is listed under two spellings, and either one leads back to it.
const std::vector<std::pair<uint8_t, const char*>> kTechnologies = {
    {0x01, "Other"},    {0x02, "Unknown"},  {0x03, "DRAM"},
    {0x04, "NVDIMM-N"}, {0x05, "NVDIMM-F"}, {0x06, "NVDIMM-P"},
    {0x07, "Intel Optane DC persistent memory"}, {0x07, "Intel Optane persistent memory"},
};

// Space-separated flag names (names may hold blanks) into a bit field, bit n
// for the n-th name.
uint16_t ParseFlags(const std::string& text, const std::vector<std::pair<int, const char*>>& names)
{
    // Names may contain blanks, so the text cannot simply be split at them. At each position the
    // names are tried whole: "Synchronous Unbuffered (Unregistered)" sets bits 7 and 14, which is
    // 0x4080.
    std::vector<std::pair<int, std::string>> sorted;
    for (const auto& [bit, name] : names)
        sorted.emplace_back(bit, name);
    // Longest first, so a name that is also the beginning of a longer one cannot match in its
    // place.
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    uint16_t bits = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        bool matched = false;
        for (const auto& [bit, name] : sorted) {
            const std::size_t end = pos + name.size();
            // The match must end at a blank or at the end of the text, or a name would also match
            // the front of a longer word.
            if (end <= text.size() && SameText(text.substr(pos, name.size()), name) &&
                (end == text.size() || text[end] == ' ')) {
                bits = static_cast<uint16_t>(bits | (1u << bit));
                // Steps over the blank as well. After the last name this lands one past the end,
                // which the loop condition allows.
                pos = end + 1;
                matched = true;
                break;
            }
        }
        // An unknown word is skipped up to the next blank, so it costs its own flag but not those
        // after it. This also keeps the loop moving.
        if (!matched) {
            const auto space = text.find(' ', pos);
            pos = space == std::string::npos ? text.size() : space + 1;
        }
    }
    return bits;
}

// The numbers are bit positions, not codes, and must stay below 16 to fit the result of
// ParseFlags. Bit 0 is not used.
const std::vector<std::pair<int, const char*>> kTypeDetails = {
    {1, "Other"},        {2, "Unknown"},        {3, "Fast-paged"},     {4, "Static Column"},
    {5, "Pseudo-static"}, {6, "RAMBus"},        {7, "Synchronous"},    {8, "CMOS"},
    {9, "EDO"},          {10, "Window DRAM"},   {11, "Cache DRAM"},    {12, "Non-Volatile"},
    {13, "Registered (Buffered)"}, {14, "Unbuffered (Unregistered)"}, {15, "LRDIMM"},
};

const std::vector<std::pair<int, const char*>> kOperatingModes = {
    {1, "Other"},
    {2, "Unknown"},
    {3, "Volatile memory"},
    {4, "Byte-accessible persistent memory"},
    {5, "Block-accessible persistent memory"},
};

// "Bank 1, Hex 0xCE": the continuation count goes back into the low byte with
// its odd parity bit, the code into the high byte.
uint16_t ParseJedecId(const std::string& text)
{
    // Both marks must be present; any text that does not fit the pattern gives 0.
    const auto bank = text.find("Bank ");
    const auto hex = text.find("0x");
    if (bank == std::string::npos || hex == std::string::npos)
        return 0;
    uint64_t n = 0, code = 0;
    const auto comma = text.find(',', bank);
    // The bank number is what stands between "Bank " and the comma, and the code runs to the end
    // of the text. Banks 1 to 128 are accepted because the count, one less, has seven bits.
    if (!ParseUnsigned(text.substr(bank + 5, comma == std::string::npos ? std::string::npos : comma - bank - 5), n) ||
        !ParseUnsigned(text.substr(hex + 2), code, 16) || n == 0 || n > 128 || code > 0xFF)
        return 0;
    // Bank 1 means no continuation codes, hence n - 1.
    uint8_t low = static_cast<uint8_t>((n - 1) & 0x7F);
    int ones = 0;
    for (int i = 0; i < 7; ++i)
        ones += (low >> i) & 1;
    // The top bit makes the number of set bits odd. Bank 1 has count 0, so it becomes 0x80 and
    // code 0xCE gives 0xCE80; bank 2 has count 1, already odd, and stays 0x01.
    if (ones % 2 == 0)
        low |= 0x80;
    return static_cast<uint16_t>(low | code << 8);
}

// Takes the digits with or without the 0x prefix; text that is not hexadecimal or exceeds 16 bits
// gives 0.
uint16_t ParseHexWord(const std::string& text)
{
    uint64_t v = 0;
    std::string t = Trim(text);
    if (StartsWith(t, "0x") || StartsWith(t, "0X"))
        t = t.substr(2);
    return ParseUnsigned(t, v, 16) && v <= 0xFFFF ? static_cast<uint16_t>(v) : 0;
}

uint16_t ParseMillivolts(const std::string& text)
{
    char* end = nullptr;
    const std::string t = Trim(text);
    const double volts = std::strtod(t.c_str(), &end);
    // Written as !(volts > 0) so that NaN is turned down too. The upper limit keeps the result, at
    // most 65000, within 16 bits.
    if (t.empty() || !end || *end != '\0' || !(volts > 0) || volts > 65)
        return 0;
    // Rounded, not cut: a value such as 1.35 has no exact binary form and could otherwise come out
    // one millivolt low.
    return static_cast<uint16_t>(std::lround(volts * 1000));
}

// A number above 0xFFFF gets the fallback instead of losing its high bits. The fallback is the
// caller's code for "unknown" or a default count.
uint16_t ParseWordOr(const std::string& text, uint16_t fallback)
{
    uint64_t v = 0;
    return ParseUnsigned(text, v) && v <= 0xFFFF ? static_cast<uint16_t>(v) : fallback;
}

}  // namespace

// Writes the groups in a fixed order: BIOS, system, board, chassis, memory array, its devices, end
// mark. A group with no known key writes nothing and takes no handle, so handles run on from 0
// without gaps.
TBytes BuildIdentityTable(const TIdentitySource& source, TSMBIOSHeader& header)
{
    header = {};
    const auto& f = source.fields;
    const auto& p = source.properties;
    // Asks for presence, not content: a key with blank text still brings its structure, with
    // string number 0 in that field.
    const auto any = [&](std::initializer_list<const char*> keys) {
        return std::any_of(keys.begin(), keys.end(), [&](const char* k) { return Has(f, k); });
    };
    TBytes table;
    uint16_t handle = 0;

    // The length 0x18 just covers the last byte set, at 0x17. The blocks below choose their
    // lengths the same way, so a new field needs a larger length too.
    if (any({"bios_vendor", "bios_version", "bios_date", "bios_release", "ec_firmware_release"})) {
        TStructureWriter s(0, 0x18, handle++);
        s.SetString(0x04, Get(f, "bios_vendor"));
        s.SetString(0x05, Get(f, "bios_version"));
        s.SetString(0x08, Get(f, "bios_date"));
        // The characteristics are not told: bit 3 says so.
        s.SetQWord(0x0A, 1u << 3);
        uint8_t major, minor;
        ParseRelease(Get(f, "bios_release"), major, minor);
        s.SetByte(0x14, major);
        s.SetByte(0x15, minor);
        ParseRelease(Get(f, "ec_firmware_release"), major, minor);
        s.SetByte(0x16, major);
        s.SetByte(0x17, minor);
        s.AppendTo(table);
    }
    if (any({"sys_vendor", "product_name", "product_version", "product_serial", "product_uuid", "product_sku",
             "product_family"})) {
        TStructureWriter s(1, 0x1B, handle++);
        s.SetString(0x04, Get(f, "sys_vendor"));
        s.SetString(0x05, Get(f, "product_name"));
        s.SetString(0x06, Get(f, "product_version"));
        s.SetString(0x07, Get(f, "product_serial"));
        // Stays zero when the UUID is missing or malformed, and the field with it.
        uint8_t uuid[16] = {};
        if (ParseUuid(Get(f, "product_uuid"), uuid))
            for (int i = 0; i < 16; ++i)
                s.SetByte(static_cast<std::size_t>(0x08 + i), uuid[i]);
        s.SetByte(0x18, 0x02);  // wake-up type unknown
        s.SetString(0x19, Get(f, "product_sku"));
        s.SetString(0x1A, Get(f, "product_family"));
        s.AppendTo(table);
    }
    if (any({"board_vendor", "board_name", "board_version", "board_serial", "board_asset_tag"})) {
        // Only the strings are known: board type, features and location are left out.
        TStructureWriter s(2, 0x09, handle++);
        s.SetString(0x04, Get(f, "board_vendor"));
        s.SetString(0x05, Get(f, "board_name"));
        s.SetString(0x06, Get(f, "board_version"));
        s.SetString(0x07, Get(f, "board_serial"));
        s.SetString(0x08, Get(f, "board_asset_tag"));
        s.AppendTo(table);
    }
    if (any({"chassis_vendor", "chassis_type", "chassis_version", "chassis_serial", "chassis_asset_tag"})) {
        TStructureWriter s(3, 0x09, handle++);
        s.SetString(0x04, Get(f, "chassis_vendor"));
        uint64_t type = 0;
        // Bit 7 of this byte is the chassis lock flag and not part of the type, so 1 to 0x7F is
        // accepted; anything else becomes 0x02, unknown.
        s.SetByte(0x05, ParseUnsigned(Get(f, "chassis_type"), type) && type > 0 && type < 0x80
                            ? static_cast<uint8_t>(type)
                            : 0x02);
        s.SetString(0x06, Get(f, "chassis_version"));
        s.SetString(0x07, Get(f, "chassis_serial"));
        s.SetString(0x08, Get(f, "chassis_asset_tag"));
        s.AppendTo(table);
    }

    // Memory: the device manager numbers the modules from 0 in table order.
    int deviceCount = 0;
    bool anyMemory = false;
    // The map sorts keys as text, with module 10 before module 2, so the highest number has to be
    // searched for instead of read from the last key.
    for (const auto& [key, value] : p) {
        if (StartsWith(key, "MEMORY_ARRAY_"))
            anyMemory = true;
        if (!StartsWith(key, "MEMORY_DEVICE_"))
            continue;
        anyMemory = true;
        // 14 is the length of "MEMORY_DEVICE_". "MEMORY_DEVICE_3_SIZE" leaves "3_SIZE", so n is 3
        // and there are at least four modules.
        const std::string rest = key.substr(14);
        const auto underscore = rest.find('_');
        uint64_t n = 0;
        if (underscore != std::string::npos && ParseUnsigned(rest.substr(0, underscore), n) && n < 1024)
            deviceCount = std::max(deviceCount, static_cast<int>(n) + 1);
    }
    if (anyMemory) {
        // Kept aside because each device structure names its array by this handle.
        const uint16_t arrayHandle = handle++;
        TStructureWriter a(16, 0x17, arrayHandle);
        a.SetByte(0x04, Has(p, "MEMORY_ARRAY_LOCATION") ? CodeOf(Get(p, "MEMORY_ARRAY_LOCATION"), kArrayLocations, 0x02)
                                                        : 0x02);
        a.SetByte(0x05, 0x03);  // only system memory arrays are exported
        // A missing key means no error correction, while a name that is not in the list means
        // unknown; the two must not be merged.
        a.SetByte(0x06, Has(p, "MEMORY_ARRAY_EC_TYPE") ? CodeOf(Get(p, "MEMORY_ARRAY_EC_TYPE"), kErrorCorrections, 0x02)
                                                       : 0x03);  // left out when "None"
        uint64_t capacity = 0;
        // The property counts bytes, the field kilobytes: 16 GiB is written as 0x01000000.
        if (ParseUnsigned(Get(p, "MEMORY_ARRAY_MAX_CAPACITY"), capacity) && capacity / 1024 < 0x80000000u) {
            a.SetDWord(0x07, static_cast<uint32_t>(capacity / 1024));
        } else {
            // From 2 TiB on, the 32-bit field holds this marker and the byte count goes to the
            // 64-bit field at 0x0F. A missing or unreadable capacity also comes here, with a count
            // of 0.
            a.SetDWord(0x07, 0x80000000u);
            a.SetQWord(0x0F, capacity);
        }
        a.SetWord(0x0B, 0xFFFE);  // no error information
        a.SetWord(0x0D, ParseWordOr(Get(p, "MEMORY_ARRAY_NUM_DEVICES"), static_cast<uint16_t>(deviceCount)));
        a.AppendTo(table);
        const std::string numDevices = Get(p, "MEMORY_ARRAY_NUM_DEVICES");
        // The larger of the two counts is used, so slots without properties get a structure as
        // well: four slots with properties for modules 0 and 1 give four structures.
        deviceCount = std::max<int>(deviceCount, ParseWordOr(numDevices, 0));
        // The property can claim up to 65535 devices; the limit bounds the table's size and keeps
        // the handles well within 16 bits.
        deviceCount = std::min(deviceCount, 1024);

        for (int n = 0; n < deviceCount; ++n) {
            const std::string k = "MEMORY_DEVICE_" + std::to_string(n) + "_";
            // Both helpers put the module's prefix before the name, so the names below are the
            // property names without "MEMORY_DEVICE_n_".
            const auto g = [&](const char* name) { return Get(p, k + name); };
            const auto has = [&](const char* name) { return Has(p, k + name); };
            TStructureWriter d(17, 0x54, handle++);
            d.SetWord(0x04, arrayHandle);
            d.SetWord(0x06, 0xFFFE);
            d.SetWord(0x08, ParseWordOr(g("TOTAL_WIDTH"), 0xFFFF));
            d.SetWord(0x0A, ParseWordOr(g("DATA_WIDTH"), 0xFFFF));
            uint64_t bytes = 0;
            // Asked before the size, since 0 marks an empty slot while 0xFFFF below marks a module
            // of unknown size.
            if (g("PRESENT") == "0") {
                d.SetWord(0x0C, 0);
            } else if (ParseUnsigned(g("SIZE"), bytes) && bytes > 0) {
                const uint64_t mb = bytes >> 20;
                // Bit 15 switches the unit to kilobytes: 512 KiB is written as 0x8200. Sizes of 32
                // MiB and more do not fit this form and are rounded down to whole megabytes.
                if (bytes % (1u << 20) != 0 && (bytes >> 10) < 0x8000) {
                    d.SetWord(0x0C, static_cast<uint16_t>(0x8000 | (bytes >> 10)));
                } else if (mb < 0x7FFF) {
                    // 16 GiB is 16384 MB and fits here as 0x4000.
                    d.SetWord(0x0C, static_cast<uint16_t>(mb));
                } else {
                    // 0x7FFF sends the reader to the 32-bit field at 0x1C, so a module of exactly
                    // 32767 MB goes there too. 32 GiB gives 0x7FFF here and 0x8000 there.
                    d.SetWord(0x0C, 0x7FFF);
                    d.SetDWord(0x1C, static_cast<uint32_t>(std::min<uint64_t>(mb, 0x7FFFFFFF)));
                }
            } else {
                d.SetWord(0x0C, 0xFFFF);  // size unknown
            }
            d.SetByte(0x0E, has("FORM_FACTOR") ? CodeOf(g("FORM_FACTOR"), kFormFactors, 0x02) : 0x02);
            const std::string set = g("SET");
            // A missing or unreadable set becomes 0, which means that the device belongs to no
            // set; 0xFF is kept for "Unknown".
            d.SetByte(0x0F, SameText(set, "Unknown") ? 0xFF : static_cast<uint8_t>(ParseWordOr(set, 0) & 0xFF));
            d.SetString(0x10, g("LOCATOR"));
            d.SetString(0x11, g("BANK_LOCATOR"));
            d.SetByte(0x12, has("TYPE") ? CodeOf(g("TYPE"), kDeviceTypes, 0x02) : 0x02);
            const std::string detail = g("TYPE_DETAIL");
            // Three cases: no property sets the "Unknown" bit, the text "None" sets no bit, and
            // any other text is taken apart into flags.
            d.SetWord(0x13, !has("TYPE_DETAIL")       ? uint16_t(1u << 2)
                            : SameText(detail, "None") ? uint16_t(0)
                                                       : ParseFlags(detail, kTypeDetails));
            d.SetWord(0x15, ParseWordOr(g("SPEED_MTS"), 0));
            d.SetString(0x17, g("MANUFACTURER"));
            d.SetString(0x18, g("SERIAL_NUMBER"));
            d.SetString(0x19, g("ASSET_TAG"));
            d.SetString(0x1A, g("PART_NUMBER"));
            // The rank has the low four bits of this byte; the mask keeps a larger number out of
            // the upper ones.
            d.SetByte(0x1B, static_cast<uint8_t>(ParseWordOr(g("RANK"), 0) & 0x0F));
            d.SetWord(0x20, ParseWordOr(g("CONFIGURED_SPEED_MTS"), 0));
            d.SetWord(0x22, ParseMillivolts(g("MINIMUM_VOLTAGE")));
            d.SetWord(0x24, ParseMillivolts(g("MAXIMUM_VOLTAGE")));
            d.SetWord(0x26, ParseMillivolts(g("CONFIGURED_VOLTAGE")));
            if (has("MEMORY_TECHNOLOGY"))
                d.SetByte(0x28, CodeOf(g("MEMORY_TECHNOLOGY"), kTechnologies, 0x02));
            if (has("MEMORY_OPERATING_MODE_CAPABILITY"))
                d.SetWord(0x29, ParseFlags(g("MEMORY_OPERATING_MODE_CAPABILITY"), kOperatingModes));
            d.SetString(0x2B, g("FIRMWARE_VERSION"));
            d.SetWord(0x2C, ParseJedecId(g("MODULE_MANUFACTURER_ID")));
            d.SetWord(0x2E, ParseHexWord(g("MODULE_PRODUCT_ID")));
            d.SetWord(0x30, ParseJedecId(g("MEMORY_SUBSYSTEM_CONTROLLER_MANUFACTURER_ID")));
            d.SetWord(0x32, ParseHexWord(g("MEMORY_SUBSYSTEM_CONTROLLER_PRODUCT_ID")));
            uint64_t v = 0;
            // A failed parse leaves v as it was, so the explicit 0 keeps one size from turning up
            // again in the next field.
            d.SetQWord(0x34, ParseUnsigned(g("NON_VOLATILE_SIZE"), v) ? v : 0);
            d.SetQWord(0x3C, ParseUnsigned(g("VOLATILE_SIZE"), v) ? v : 0);
            d.SetQWord(0x44, ParseUnsigned(g("CACHE_SIZE"), v) ? v : 0);
            d.SetQWord(0x4C, ParseUnsigned(g("LOGICAL_SIZE"), v) ? v : 0);
            d.AppendTo(table);
        }
    }
    // Leaves before the end mark is written, so with nothing known the result is truly empty and
    // the header stays zeroed.
    if (table.empty())
        return {};
    // Type 127 marks the end of the table. It takes the next free handle and, with its two closing
    // zeros, six bytes.
    TStructureWriter end(127, 4, handle);
    end.AppendTo(table);
    header.MajorVersion = kMajor;
    header.MinorVersion = kMinor;
    header.DmiRevision = 0;
    // Taken after the end mark is appended, so that the length covers it as well.
    header.Length = static_cast<uint32_t>(table.size());
    return table;
}
