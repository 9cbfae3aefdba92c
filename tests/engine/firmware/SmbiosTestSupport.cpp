/*
 * Supplies SMBIOS tests with dmidecode's text turned into blocks searchable by key, and with raw
 * table bytes, either built by hand or unpacked from a dump. ParseDmidecode fills a TDmiDump;
 * OfType returns pointers into its block list, so the dump must outlive them and stay unchanged.
 * TTableBuilder appends structures in call order, while TArea writes little-endian fields at given
 * offsets. WriteKernelTables splits a binary dump, rebuilds its entry point and writes both parts
 * in the sysfs layout.
 */
#include "SmbiosTestSupport.h"

#include "TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

// Tells a missing key from one stored with an empty value, such as a heading; Get answers "" for
// both.
bool TDmiBlock::Has(const std::string& key) const
{
    for (const auto& [k, v] : Fields)
        if (k == key)
            return true;
    return false;
}

std::string TDmiBlock::Get(const std::string& key) const
{
    // On repeated keys the first one printed wins.
    for (const auto& [k, v] : Fields)
        if (k == key)
            return v;
    return {};
}

std::vector<const TDmiBlock*> TDmiDump::OfType(int type) const
{
    std::vector<const TDmiBlock*> out;
    for (const auto& b : Blocks)
        if (b.Type == type)
            out.push_back(&b);
    return out;
}

TDmiDump ParseDmidecode(const std::string& text)
{
    TDmiDump dump;
    std::istringstream in(text);
    std::string line;
    TDmiBlock* cur = nullptr;
    bool titleNext = false;
    while (std::getline(in, line)) {
        if (line.rfind("SMBIOS ", 0) == 0 && line.find(" present.") != std::string::npos) {
            dump.Version = line.substr(7, line.find(" present.") - 7);
            continue;
        }
        if (line.rfind("Handle 0x", 0) == 0) {
            dump.Blocks.emplace_back();
            // Adding a block can move the vector's storage, so the pointer is taken afresh each
            // time.
            cur = &dump.Blocks.back();
            const auto t = line.find("DMI type ");
            cur->Type = std::atoi(line.c_str() + t + 9);
            // The search starts at the type, which skips the comma behind the handle: "Handle
            // 0x0001, DMI type 1, 27 bytes" gives type 1 and length 27.
            const auto comma = line.find(", ", t);
            cur->Length = std::atoi(line.c_str() + comma + 2);
            titleNext = true;
            continue;
        }
        if (!cur)
            continue;
        if (titleNext) {
            cur->Title = line;
            titleNext = false;
            continue;
        }
        // Two tabs must be tested before one, since a list item also starts with a single tab.
        if (line.rfind("\t\t", 0) == 0) {
            cur->Items.push_back(line.substr(2));
        } else if (line.rfind("\t", 0) == 0) {
            const std::string body = line.substr(1);
            // Splits at the first ": ", so a value may itself contain colons.
            const auto colon = body.find(": ");
            if (colon != std::string::npos)
                cur->Fields.emplace_back(body.substr(0, colon), body.substr(colon + 2));
            else if (!body.empty() && body.back() == ':')
                cur->Fields.emplace_back(body.substr(0, body.size() - 1), "");
        }
    }
    return dump;
}

int64_t ParseDmiSize(const std::string& text)
{
    char* end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str())
        return -1;
    const std::string unit = std::string(end).substr(std::string(end).find_first_not_of(' '));
    static const char* const units[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
    int64_t factor = 1;
    // Each step multiplies by 1024, so "16 GB" passes three units and returns 16 x 1024^3. An
    // unknown unit, like a text without a leading number, gives -1.
    for (const char* u : units) {
        if (unit == u)
            return n * factor;
        factor *= 1024;
    }
    return -1;
}

// Overwrites the first four bytes with type, length and handle, so the area needs at least four
// bytes, and at most 255 for the length to fit.
TTableBuilder& TTableBuilder::Add(uint8_t type, std::vector<uint8_t> area, const std::vector<std::string>& strings)
{
    area.at(0) = type;
    area.at(1) = static_cast<uint8_t>(area.size());
    area.at(2) = static_cast<uint8_t>(FHandle);
    area.at(3) = static_cast<uint8_t>(FHandle >> 8);
    ++FHandle;
    FBytes.insert(FBytes.end(), area.begin(), area.end());
    for (const auto& s : strings) {
        FBytes.insert(FBytes.end(), s.begin(), s.end());
        FBytes.push_back(0);
    }
    if (strings.empty())
        FBytes.push_back(0);
    // Closes the string set: {"A"} becomes 41 00 00, and no strings become 00 00.
    FBytes.push_back(0);
    return *this;
}

// Adds no header, handle or terminator, so a test can append bytes that Add would not produce.
TTableBuilder& TTableBuilder::Raw(const std::vector<uint8_t>& bytes)
{
    FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
    return *this;
}

TTableBuilder& TTableBuilder::End() { return Add(127, std::vector<uint8_t>(4, 0)); }

TArea& TArea::B(std::size_t o, uint8_t v)
{
    Bytes.at(o) = v;
    return *this;
}
// Wider writes are built from B, low byte first, so each byte is bounds-checked: 0x1234 is stored
// as 34 12.
TArea& TArea::W(std::size_t o, uint16_t v) { return B(o, uint8_t(v)).B(o + 1, uint8_t(v >> 8)); }
TArea& TArea::D(std::size_t o, uint32_t v) { return W(o, uint16_t(v)).W(o + 2, uint16_t(v >> 16)); }
TArea& TArea::Q(std::size_t o, uint64_t v) { return D(o, uint32_t(v)).D(o + 4, uint32_t(v >> 32)); }

namespace {
// Sets the byte at "at" so that the whole range sums to 0 modulo 256; a sum of 0x5F gives 0xA1.
// Its old value is skipped.
void Checksum(TBytes& b, std::size_t from, std::size_t count, std::size_t at)
{
    uint8_t sum = 0;
    for (std::size_t i = from; i < from + count; ++i)
        if (i != at)
            sum = static_cast<uint8_t>(sum + b[i]);
    b[at] = static_cast<uint8_t>(0x100 - sum);
}
}  // namespace

TBytes EntryPoint2(uint8_t major, uint8_t minor, uint16_t length, uint32_t address, uint16_t count,
                   uint8_t bcdRevision)
{
    TBytes ep(31, 0);
    const char sm[] = "_SM_";
    const char dmi[] = "_DMI_";
    std::copy(sm, sm + 4, ep.begin());
    ep[5] = 0x1F;
    ep[6] = major;
    ep[7] = minor;
    ep[8] = 0xFF;  // maximum structure size, unused here
    std::copy(dmi, dmi + 5, ep.begin() + 16);
    ep[0x16] = uint8_t(length);
    ep[0x17] = uint8_t(length >> 8);
    for (int i = 0; i < 4; ++i)
        ep[0x18 + i] = uint8_t(address >> (8 * i));
    ep[0x1C] = uint8_t(count);
    ep[0x1D] = uint8_t(count >> 8);
    ep[0x1E] = bcdRevision;
    // The inner checksum comes first because the outer one covers its byte.
    Checksum(ep, 0x10, 0x0F, 0x15);
    Checksum(ep, 0, 0x1F, 0x04);
    return ep;
}

TBytes EntryPoint3(uint8_t major, uint8_t minor, uint8_t docrev, uint32_t maxSize, uint64_t address)
{
    TBytes ep(24, 0);
    const char sm3[] = "_SM3_";
    std::copy(sm3, sm3 + 5, ep.begin());
    ep[6] = 0x18;
    ep[7] = major;
    ep[8] = minor;
    ep[9] = docrev;
    ep[0x0A] = 1;
    for (int i = 0; i < 4; ++i)
        ep[0x0C + i] = uint8_t(maxSize >> (8 * i));
    for (int i = 0; i < 8; ++i)
        ep[0x10 + i] = uint8_t(address >> (8 * i));
    Checksum(ep, 0, 0x18, 0x05);
    return ep;
}

void WriteKernelTables(const std::string& dumpFile, const std::string& root)
{
    const std::string dump = ReadFileBytes(dumpFile);
    const TBytes bytes(dump.begin(), dump.end());
    // The table starts 32 bytes into the dump; min keeps a shorter dump from running past its end.
    TBytes table(bytes.begin() + std::min<std::size_t>(0x20, bytes.size()), bytes.end());
    TBytes ep;
    // The anchor picks the entry point's generation. Versions are copied from the dump by index,
    // so it must contain a full head.
    if (dump.rfind("_SM3_", 0) == 0)
        ep = EntryPoint3(bytes[7], bytes[8], bytes[9], static_cast<uint32_t>(table.size()), 0x7B5F0000);
    else
        ep = EntryPoint2(bytes[6], bytes[7], static_cast<uint16_t>(table.size()), 0x000F0100, 0, bytes[0x1E]);
    const std::string dir = root + "/sys/firmware/dmi/tables/";
    WriteFileBytes(dir + "smbios_entry_point", std::string(ep.begin(), ep.end()));
    WriteFileBytes(dir + "DMI", std::string(table.begin(), table.end()));
}

// Names a root with no files under it, for reading a machine that offers nothing.
std::string EmptyMachine() { return "/nonexistent/vintrel-empty-machine"; }
