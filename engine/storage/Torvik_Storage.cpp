/*
 * Decodes the binary replies of disks and optical drives into device records and partition lists.
 * The identify, inquiry, descriptor and NVMe decoders fill a TDeviceInfo owned by the caller, and
 * MergeDeviceInfo fills the gaps of one record from another. The SMART functions read the raw
 * block held in the record, so it must be loaded before they are called. For partitions,
 * BuildLayoutReply reads sectors through the caller's reader and writes them in the form of a
 * drive-layout reply, which ReadPartitionTable passes to the matching decoder.
 */
#include "engine/storage/Torvik_Storage.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/core/TextUtils.h"
#include "platform/TextNumbers.h"

namespace {

// Little-endian reads that give 0 past the end of the buffer.
uint64_t LE(std::string_view b, std::size_t at, std::size_t width)
{
    // The test subtracts instead of adding, because at + width could wrap around for a huge
    // offset. A value that is partly outside also gives 0: four bytes at offset 510 of a 512-byte
    // block are not read in part.
    if (at > b.size() || width > b.size() - at)
        return 0;
    uint64_t v = 0;
    // Each byte goes through uint8_t first, since a signed char of 0x80 or more would spread ones
    // into the higher bits. The bytes 55 AA give 0xAA55.
    for (std::size_t i = 0; i < width; ++i)
        v |= uint64_t(static_cast<uint8_t>(b[at + i])) << (8 * i);
    return v;
}
uint8_t U8(std::string_view b, std::size_t at) { return static_cast<uint8_t>(LE(b, at, 1)); }
uint16_t U16(std::string_view b, std::size_t at) { return static_cast<uint16_t>(LE(b, at, 2)); }
uint32_t U32(std::string_view b, std::size_t at) { return static_cast<uint32_t>(LE(b, at, 4)); }
uint64_t U64(std::string_view b, std::size_t at) { return LE(b, at, 8); }
// Lets a caller tell a stored zero from the zero that LE gives past the end.
bool Fits(std::string_view b, std::size_t at, std::size_t width) { return at <= b.size() && width <= b.size() - at; }

std::string_view Slice(std::string_view b, std::size_t at, std::size_t width)
{
    // Returning early matters because substr throws when the start lies beyond the end.
    if (at >= b.size())
        return {};
    return b.substr(at, std::min(width, b.size() - at));
}

// Grows the string with zero bytes when the field lies past its end. Bits of v above the given
// width are dropped.
void PutLE(std::string& b, std::size_t at, uint64_t v, std::size_t width)
{
    if (b.size() < at + width)
        b.resize(at + width, '\0');
    for (std::size_t i = 0; i < width; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string ControlTo(std::string s, char replacement)
{
    // The unsigned cast keeps bytes from 0x80 up; as signed chars they would be negative and count
    // as control characters.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32)
            c = replacement;
    return s;
}

std::string WithoutControl(const std::string& s)
{
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 32)
            out += c;
    return out;
}

// Up to the first zero byte.
std::string CString(std::string_view b)
{
    // A fixed-width field that is completely filled has no zero byte, and is then taken whole.
    const auto nul = b.find('\0');
    return std::string(nul == std::string_view::npos ? b : b.substr(0, nul));
}


// Pairs of hex digits that each give a printable character: their characters.
std::optional<std::string> DecodeHexPairs(const std::string& text)
{
    // The result is all or nothing, so ordinary text is not half decoded: "4142" gives "AB", while
    // "12345678" fails at 0x12, which is below 32. An odd last character is not looked at.
    const std::size_t pairs = text.size() / 2;
    if (pairs == 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < pairs; ++i) {
        const int hi = platform::hexDigit(text[2 * i]), lo = platform::hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        const int v = hi << 4 | lo;
        if (v < 32 || v > 127)
            return std::nullopt;
        out += static_cast<char>(v);
    }
    return out;
}

// The common reflected CRC-32, for which "123456789" gives 0xCBF43926. GPT uses it for the header
// and for the entry array. The table is built once, on the first call.
uint32_t Crc32(std::string_view data)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t {};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : data)
        crc = table[(crc ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Stops at the first zero unit or at the end of the data; a single odd byte at the end is ignored.
std::string Utf16LeToUtf8(std::string_view b)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        uint32_t cp = U16(b, i);
        if (cp == 0)
            break;
        // A high surrogate needs its low partner inside the buffer. D83D followed by DE00 gives
        // 0x10000 + 0xF400 + 0x200, which is U+1F600, and the extra step of i skips the partner.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < b.size()) {
            const uint32_t lo = U16(b, i + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                i += 2;
            }
        }
        // A surrogate that found no partner has no valid UTF-8 form, so the replacement character
        // stands in for it.
        if (cp >= 0xD800 && cp < 0xE000)
            cp = 0xFFFD;
        // The size of the code point sets the length, from one to four bytes. U+00E9 takes two: C3
        // A9.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Text of blanks alone counts as empty, so padded device fields can still be filled from another
// source.
bool Empty(const std::string& s) { return Trim(s).empty(); }

}  // namespace

// GptReply relies on this to recognise unused table slots, whose type GUID is all zero.
bool TGuid::IsNull() const { return *this == TGuid {}; }

TGuid GuidFromBytes(std::string_view b)
{
    TGuid g;
    // Short input gives the null GUID, which callers cannot tell from sixteen zero bytes.
    if (b.size() < 16)
        return g;
    // The first three fields are little-endian and the last eight bytes keep their order, so 28 73
    // 2A C1 at the start is printed as C12A7328.
    g.Data1 = U32(b, 0);
    g.Data2 = U16(b, 4);
    g.Data3 = U16(b, 6);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = U8(b, 8 + i);
    return g;
}

std::string GuidToText(const TGuid& g)
{
    return fmt::format("{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}", g.Data1, g.Data2,
                       g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                       g.Data4[7]);
}

std::optional<TGuid> GuidFromText(const std::string& text)
{
    std::string t = Trim(text);
    // The length is tested first, so front and back are not called on an empty string.
    if (t.size() == 38 && t.front() == '{' && t.back() == '}')
        t = t.substr(1, 36);
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-')
        return std::nullopt;
    std::string hex;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            continue;
        // Checking each digit here means that stoull below cannot throw.
        if (platform::hexDigit(t[i]) < 0)
            return std::nullopt;
        hex += t[i];
    }
    // Offsets count hex digits without the hyphens, so Data4 starts at digit 16.
    const auto num = [&](std::size_t at, std::size_t digits) {
        return std::stoull(hex.substr(at, digits), nullptr, 16);
    };
    TGuid g;
    g.Data1 = static_cast<uint32_t>(num(0, 8));
    g.Data2 = static_cast<uint16_t>(num(8, 4));
    g.Data3 = static_cast<uint16_t>(num(12, 4));
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<uint8_t>(num(16 + 2 * i, 2));
    return g;
}

void ResetDeviceInfo(TDeviceInfo& info) { info = TDeviceInfo {}; }

// Fails on a block shorter than 512 bytes or on a model with control characters; in both cases the
// remaining fields keep what they held.
bool DecodeIdentifyData(std::string_view block, TDeviceInfo& info)
{
    if (block.size() < 512)
        return false;
    // The strings are unswapped in this copy, while numeric words are read from the untouched
    // block. Words 10 to 19 hold the serial, and 23 to 46 the revision and model.
    std::string b(block.substr(0, 512));
    // ATA strings hold their first character in the high byte of each word.
    for (int w : {10, 11, 12, 13, 14, 15, 16, 17, 18, 19})
        std::swap(b[2 * w], b[2 * w + 1]);
    for (int w = 23; w <= 46; ++w)
        std::swap(b[2 * w], b[2 * w + 1]);
    const auto word = [&](int w) { return U16(block, 2 * static_cast<std::size_t>(w)); };

    info.Model = CollapseSpaces(Trim(b.substr(54, 40)));
    for (char c : info.Model)
        if (static_cast<unsigned char>(c) < 32) {
            // Control characters in the model suggest that the block is not real identify data, so
            // it is rejected before anything else is stored.
            info.Model.clear();
            return false;
        }
    // The stored block keeps the drive's own byte order; later readers must unswap its strings
    // themselves.
    std::memcpy(info.IdentifyDeviceData.data(), block.data(), 512);
    info.Revision = Trim(b.substr(46, 8));
    info.SerialNumber = ControlTo(Trim(b.substr(20, 20)), '_');
    // The top two bits of word 87 must be 01 for the word to be valid, and bit 8 says that a World
    // Wide Name is present.
    if ((word(87) & 0xC100) == 0x4100) {
        // The 64 bits are split into groups of 4, 24 and 36. Words 5001, 2345, 6789 and ABCD (hex)
        // give "5 1234 56789abcd"; leading zeros are not printed. The 64-bit type is needed for
        // the shift by 32.
        const uint64_t w108 = word(108), w109 = word(109), w110 = word(110), w111 = word(111);
        info.WorldWideName = fmt::format("{:x} {:x} {:x}", w108 >> 12, (w108 & 0xFFF) << 12 | w109 >> 4,
                                         (w109 & 0xF) << 32 | w110 << 16 | w111);
    }
    // A code as well as a speed: DriveSaysSolidState reads 1 as no rotation.
    info.NominalMediaRotationRate = word(217);
    if (!info.Model.empty()) {
        // Bit 0 of word 82 gives support and bit 0 of word 85 the enabled state. Each is read only
        // when the word tested beside it has one of its top two bits set, and a drive without
        // support is not shown as active.
        info.SMARTSupport = word(83) > 0x3FFF ? (word(82) & 1) != 0 : false;
        info.SMARTActive = info.SMARTSupport && word(87) > 0x3FFF ? (word(85) & 1) != 0 : false;
        info.CtlBufSize = uint32_t(word(21)) * 512;
        info.ECCCode = word(22);
    }
    // Transfer modes: PIO 0-2 are implied; 3 and 4 are flagged in word 64
    // when word 53 says words 64-70 are valid; UDMA needs word 88 valid.
    const uint16_t w53 = word(53);
    // With both flags of word 64 set, the mask is 0x07 | 0x18 = 0x1F, for modes 0 to 4.
    if (w53 & 2) {
        info.PioModes = static_cast<uint8_t>(0x07 | (word(64) & 3) << 3);
    } else {
        // Older drives give just their highest mode, in the high byte of word 51. It is capped at
        // 2, and a top mode of 2 gives the mask (1 << 3) - 1 = 7.
        const int top = std::min(2, word(51) >> 8);
        info.PioModes = static_cast<uint8_t>((1 << (top + 1)) - 1);
    }
    // Single-word DMA (word 62) only on old drives; multiword in word 63.
    const auto modes = [](uint16_t w, int count, uint8_t& mask, int8_t& active) {
        // The low byte lists the supported modes and the high byte the selected one. For 0x407F
        // with eight modes the mask is 0x7F and the active mode 6. If several are selected the
        // highest wins, and -1 means none.
        mask = static_cast<uint8_t>(w & ((1 << count) - 1));
        active = -1;
        for (int m = 0; m < count; ++m)
            if (w & (0x100 << m))
                active = static_cast<int8_t>(m);
    };
    modes(word(62), 3, info.SdmaModes, info.SdmaActive);
    modes(word(63), 3, info.MdmaModes, info.MdmaActive);
    // Set before the test, so that a record used earlier does not keep old UDMA values when word
    // 88 is not valid.
    info.UdmaModes = 0;
    info.UdmaActive = -1;
    if (w53 & 4)
        modes(word(88), 8, info.UdmaModes, info.UdmaActive);
    return true;
}

uint64_t IdentifyCapacityBytes(const std::array<uint8_t, 512>& block)
{
    const std::string_view b(reinterpret_cast<const char*>(block.data()), block.size());
    // The 48-bit sector count at words 100 to 103 comes first. Drives without it leave zero, and
    // the 32-bit count at words 60 and 61 is used instead.
    uint64_t sectors = LE(b, 200, 8) & 0xFFFFFFFFFFFFull;
    if (sectors == 0)
        sectors = U32(b, 120);
    return sectors * 512;
}

// Picks the serial out of raw bytes, then decodes it if it is written as hex pairs.
std::string DecodeSerialText(std::string_view bytes, bool swapPairs)
{
    std::string kept;
    int zeros = 0;
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 32 && c <= 127) {
            kept += ch;
            zeros = 0;
        } else if (c == 0) {
            // A single zero is skipped, so text with a zero after each character still reads as
            // one string; two zeros with no printable byte between them end it. 41 00 42 00 00
            // gives "AB".
            if (++zeros > 1)
                break;
        }
    }
    // Pairs are swapped only in decoded text. "42413443" decodes to "BA4C" and, with swapPairs,
    // becomes "ABC4".
    if (auto decoded = DecodeHexPairs(kept)) {
        kept = *decoded;
        if (swapPairs)
            for (std::size_t i = 0; i + 1 < kept.size(); i += 2)
                std::swap(kept[i], kept[i + 1]);
    }
    return Trim(kept);
}

std::string SerialFromDevicePath(const std::string& path)
{
    std::string p = path;
    // Both separators are made one, so interface paths and instance paths split alike. The serial
    // is the part before the last: in "x#y#AB12&0#z" that is "AB12&0", cut at '&' to "AB12".
    std::replace(p.begin(), p.end(), '#', '\\');
    const auto parts = SplitString(p, '\\');
    if (parts.size() < 2)
        return {};
    std::string serial = parts[parts.size() - 2];
    const auto amp = serial.find('&');
    if (amp != std::string::npos)
        serial.resize(amp);
    // The even-length test is needed because DecodeHexPairs ignores an odd last character: "41425"
    // would otherwise shrink to "AB".
    if (serial.size() % 2 == 0)
        if (auto decoded = DecodeHexPairs(serial))
            return *decoded;
    return serial;
}

bool DecodeInquiryData(std::string_view data, TDeviceInfo& info)
{
    // 36 bytes reach to the end of the revision field, so the fixed substr calls below stay in
    // range.
    if (data.size() < 36)
        return false;
    // Vendor and product are separate fields; a vendor that fills all eight
    // characters must not run into the product.
    const std::string vendor = Trim(ControlTo(std::string(data.substr(8, 8)), ' '));
    const std::string product = Trim(ControlTo(std::string(data.substr(16, 16)), ' '));
    info.Model = CollapseSpaces(vendor.empty() || product.empty() ? vendor + product : vendor + " " + product);
    info.Revision = Trim(std::string(data.substr(32, 4)));
    // The serial area is optional. Slice returns whatever is there, and nothing for a 36-byte
    // reply.
    info.SerialNumber = ControlTo(Trim(DecodeSerialText(Slice(data, 36, 20))), '_');
    return true;
}

// Adds to a record that other decoders may have filled: the texts are set only where they are
// blank, while the bus type and the removable flag are overwritten.
bool DecodeStorageDescriptor(std::string_view reply, TDeviceInfo& info)
{
    if (reply.size() < 32)
        return false;
    const auto text = [&](std::size_t offsetField) -> std::string {
        const uint32_t at = U32(reply, offsetField);
        // The header stores offsets from the start of the reply, and 0 means that the string is
        // absent.
        if (at == 0 || at >= reply.size())
            return {};
        return CString(reply.substr(at));
    };
    if (Empty(info.Model)) {
        const std::string vendor = Trim(text(12)), product = Trim(text(16));
        std::string model = vendor;
        if (!product.empty())
            model += (model.empty() ? "" : " ") + product;
        info.Model = CollapseSpaces(model);
        info.Description = info.Model;
    }
    if (Empty(info.Revision))
        info.Revision = Trim(text(20));
    const uint32_t serialAt = U32(reply, 24);
    // The serial gets the rest of the reply and not a CString, because DecodeSerialText finds the
    // end itself and accepts single zeros between characters.
    if (Empty(info.SerialNumber) && serialAt >= 1 && serialAt <= 1023 && serialAt < reply.size())
        info.SerialNumber = DecodeSerialText(reply.substr(serialAt));
    info.BusType = U32(reply, 28);
    if (info.DeviceType == 0)
        info.DeviceType = U8(reply, 8);
    info.Removable = U8(reply, 10) != 0;
    return true;
}

// Writes the form that DecodeStorageDescriptor reads: a 36-byte header, then the strings, each
// ended by a zero byte.
std::string BuildStorageDescriptor(const TDescriptorFacts& facts)
{
    std::string out(36, '\0');
    PutLE(out, 0, 36, 4);
    out[8] = static_cast<char>(facts.DeviceType);
    out[10] = facts.Removable ? 1 : 0;
    const auto add = [&](std::size_t field, const std::string& s) {
        // An empty string leaves its offset at 0, the mark for absent.
        if (s.empty())
            return;
        // The offset must be stored before the text is appended, while the size is still the
        // text's start. Vendor "AB" lands at 36 and product "CD" at 39.
        PutLE(out, field, out.size(), 4);
        out += s;
        out += '\0';
    };
    add(12, facts.Vendor);
    add(16, facts.Product);
    add(20, facts.Revision);
    add(24, facts.Serial);
    PutLE(out, 28, facts.BusType, 4);
    // The total size is known only after the last string, so it is written at the end.
    PutLE(out, 4, out.size(), 4);
    return out;
}

bool DecodeNvmeIdentifyController(std::string_view data, TDeviceInfo& info)
{
    // 72 bytes is the end of the last field, the revision at 64 with a width of 8.
    if (data.size() < 72)
        return false;
    const auto field = [&](std::size_t at, std::size_t len) {
        return WithoutControl(Trim(CString(data.substr(at, len)).substr(0, len)));
    };
    info.SerialNumber = field(4, 20);
    info.Model = field(24, 40);
    info.Revision = field(64, 8);
    return true;
}

bool DecodeNvmeHealthLog(std::string_view log, TDeviceInfo& info)
{
    // The old SMART data is cleared before the length check, so a short log leaves no stale
    // attributes behind.
    info.SMART.fill(0);
    info.SMARTThresholds.fill(0);
    info.SMARTSupport = info.SMARTActive = false;
    if (log.size() < 134)
        return false;
    info.SMARTSupport = info.SMARTActive = true;
    // Entry 0: composite temperature in kelvin; entry 1: power-on hours.
    info.SMART[2] = 194;
    // The raw value in the attribute stays in kelvin; only info.Temperature is converted. 310 K is
    // stored as 36 01 and gives 37 degrees.
    info.SMART[2 + 5] = U8(log, 1);
    info.SMART[2 + 6] = U8(log, 2);
    info.SMART[2 + 11] = 1;
    const uint16_t kelvin = U16(log, 1);
    // A controller that reports no temperature gives 0 K, not -273 degrees.
    info.Temperature = kelvin ? static_cast<int16_t>(kelvin - 273) : 0;
    info.SMART[14] = 9;
    // An attribute holds six raw bytes, so the low 48 bits of the 128-bit hours counter are
    // copied. PowerOnHours takes the low 32.
    for (int i = 0; i < 6; ++i)
        info.SMART[14 + 5 + i] = U8(log, 128 + i);
    info.PowerOnHours = U32(log, 128);
    info.HasNvmeHealth = true;
    info.NvmeCriticalWarning = U8(log, 0);
    info.NvmePercentageUsed = U8(log, 5);
    // 128-bit counters; the high halves are zero for any drive made so far.
    info.NvmeDataUnitsWritten = U64(log, 48);
    info.PowerCycles = U64(log, 112);
    return true;
}

bool LoadSmartData(std::string_view sector, SMART_DATA& block)
{
    // A short sector leaves the block unchanged; bytes beyond kSmartDataSize are ignored.
    if (sector.size() < kSmartDataSize)
        return false;
    std::memcpy(block.data(), sector.data(), kSmartDataSize);
    return true;
}

void ScanSmartAttributes(TDeviceInfo& info)
{
    for (std::size_t i = 0; i < kSmartEntryCount; ++i) {
        // Entries are 12 bytes long and start after a 2-byte header: id at 0, flags at 1, current
        // at 3, worst at 4 and the raw value from 5.
        const uint8_t* e = info.SMART.data() + 2 + 12 * i;
        // When both temperature attributes are present, the later entry wins. Just the lowest raw
        // byte is used, as drives often pack other readings into the higher ones. Fields without a
        // matching attribute keep their value.
        if (e[0] == 190 || e[0] == 194)
            info.Temperature = e[5];
        else if (e[0] == 9)
            info.PowerOnHours = uint32_t(e[5]) | uint32_t(e[6]) << 8 | uint32_t(e[7]) << 16 | uint32_t(e[8]) << 24;
        else if (e[0] == 12)
            info.PowerCycles = uint64_t(e[5]) | uint64_t(e[6]) << 8 | uint64_t(e[7]) << 16 | uint64_t(e[8]) << 24;
    }
}

std::vector<TSmartAttribute> SmartAttributes(const TDeviceInfo& info)
{
    std::vector<TSmartAttribute> out;
    for (std::size_t i = 0; i < kSmartEntryCount; ++i) {
        const uint8_t* e = info.SMART.data() + 2 + 12 * i;
        // Unused slots may lie between used ones, so the scan goes on instead of stopping.
        if (e[0] == 0)
            continue;
        TSmartAttribute a;
        a.Id = e[0];
        a.Flags = static_cast<uint16_t>(e[1] | e[2] << 8);
        a.Current = e[3];
        a.Worst = e[4];
        for (int k = 0; k < 6; ++k)
            a.Raw |= uint64_t(e[5 + k]) << (8 * k);
        // Thresholds are matched by id, because their block need not list the attributes in the
        // same order.
        for (std::size_t j = 0; j < kSmartEntryCount; ++j) {
            const uint8_t* t = info.SMARTThresholds.data() + 2 + 12 * j;
            if (t[0] == a.Id) {
                a.Threshold = t[1];
                break;
            }
        }
        out.push_back(a);
    }
    return out;
}

void PutSmartAttribute(SMART_DATA& data, SMART_DATA& thresholds, std::size_t entry, const TSmartAttribute& a)
{
    // An entry number past the table is ignored without any sign to the caller.
    if (entry >= kSmartEntryCount)
        return;
    uint8_t* e = data.data() + 2 + 12 * entry;
    e[0] = a.Id;
    e[1] = a.Flags & 0xFF;
    e[2] = a.Flags >> 8;
    e[3] = a.Current;
    e[4] = a.Worst;
    for (int k = 0; k < 6; ++k)
        e[5 + k] = static_cast<uint8_t>(a.Raw >> (8 * k));
    // A negative threshold means none, and the threshold block is then left as it was.
    if (a.Threshold >= 0) {
        uint8_t* t = thresholds.data() + 2 + 12 * entry;
        t[0] = a.Id;
        t[1] = static_cast<uint8_t>(a.Threshold);
    }
}

const char* SmartAttributeName(uint8_t id)
{
    struct TName {
        uint8_t Id;
        const char* Name;
    };
    static constexpr TName kNames[] = {
        {1, "Read error rate"},
        {2, "Throughput performance"},
        {3, "Spin-up time"},
        {4, "Start/stop count"},
        {5, "Reallocated sectors"},
        {7, "Seek error rate"},
        {8, "Seek time performance"},
        {9, "Power-on hours"},
        {10, "Spin retry count"},
        {11, "Calibration retry count"},
        {12, "Power cycle count"},
        {170, "Reserved block count"},
        {171, "Program fail count"},
        {172, "Erase fail count"},
        {173, "Wear levelling count"},
        {174, "Unexpected power loss count"},
        {175, "Program fail count (chip)"},
        {177, "Wear range delta"},
        {179, "Used reserved blocks"},
        {180, "Unused reserved blocks"},
        {181, "Program fail count"},
        {182, "Erase fail count"},
        {183, "Runtime bad blocks"},
        {184, "End-to-end errors"},
        {187, "Reported uncorrectable errors"},
        {188, "Command timeouts"},
        {189, "High fly writes"},
        {190, "Airflow temperature"},
        {191, "G-sense error rate"},
        {192, "Power-off retract count"},
        {193, "Load cycle count"},
        {194, "Temperature"},
        {195, "Hardware ECC recovered"},
        {196, "Reallocation events"},
        {197, "Pending sectors"},
        {198, "Offline uncorrectable sectors"},
        {199, "Interface CRC errors"},
        {200, "Write error rate"},
        {220, "Disk shift"},
        {222, "Loaded hours"},
        {223, "Load retry count"},
        {224, "Load friction"},
        {225, "Load/unload cycle count"},
        {226, "Load-in time"},
        {228, "Power-off retract cycles"},
        {231, "Life left"},
        {232, "Available reserved space"},
        {233, "Media wearout indicator"},
        {240, "Head flying hours"},
        {241, "Total LBAs written"},
        {242, "Total LBAs read"},
        {254, "Free fall events"},
    };
    for (const TName& n : kNames)
        if (n.Id == id)
            return n.Name;
    // An unknown id gives an empty string and not null, so the result can be printed directly.
    return "";
}

// A threshold of 0 sets no limit and is not counted. Reaching the threshold is enough: a current
// value of 36 against 36 counts as failing.
int FailingSmartAttributes(const TDeviceInfo& info)
{
    int failing = 0;
    for (const TSmartAttribute& a : SmartAttributes(info))
        if (a.Threshold > 0 && a.Current <= a.Threshold)
            ++failing;
    return failing;
}

bool DecodeOpticalCapabilities(std::string_view reply, TDeviceInfo& info)
{
    if (reply.size() < 4)
        return false;
    // Byte 3 gives the length of the block descriptors between the 4-byte header and the page.
    // With a length of 8 the page starts at 12.
    const std::size_t page = 4 + U8(reply, 3);
    // The mask removes the two flag bits above the page code. On failure the record is not
    // changed.
    if (!Fits(reply, page, 4) || (U8(reply, page) & 0x3F) != 0x2A)
        return false;
    const uint8_t r = U8(reply, page + 2), w = U8(reply, page + 3);
    info.Read_CDR = r & 0x01;
    info.Read_CDRW = r & 0x02;
    info.Read_DVDROM = r & 0x08;
    info.Read_DVDR = r & 0x10;
    info.Read_DVDRAM = r & 0x20;
    info.Write_CDR = w & 0x01;
    info.Write_CDRW = w & 0x02;
    info.Write_DVDR = w & 0x10;
    info.Write_DVDRAM = w & 0x20;
    return true;
}

TDiskLayout DecodeDriveLayout(std::string_view reply)
{
    TDiskLayout layout;
    const uint32_t count = U32(reply, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 8 + 32 * std::size_t(i);
        // The count comes from the reply itself, so a count larger than the data ends the loop
        // here and keeps the entries already read.
        if (!Fits(reply, at, 32))
            break;
        TPartitionInfo p;
        p.StartingOffset = static_cast<int64_t>(U64(reply, at));
        p.Length = static_cast<int64_t>(U64(reply, at + 8));
        p.HiddenSectors = U32(reply, at + 16);
        p.Number = U32(reply, at + 20);
        p.Typ = U8(reply, at + 24);
        p.BootIndicator = U8(reply, at + 25);
        p.Recognized = U8(reply, at + 26);
        p.Rewrite = U8(reply, at + 27);
        p.Style = psMBR;
        // Empty slots have length 0 and are left out, so list positions need not follow partition
        // numbers.
        if (p.Length > 0)
            layout.push_back(p);
    }
    return layout;
}

TDiskLayout DecodeDriveLayoutEx(std::string_view reply)
{
    TDiskLayout layout;
    const uint32_t count = U32(reply, 4);
    for (uint32_t i = 0; i < count; ++i) {
        const std::size_t at = 48 + 144 * std::size_t(i);
        if (!Fits(reply, at, 144))
            break;
        TPartitionInfo p;
        const uint32_t style = U32(reply, at);
        // Any style other than GPT or MBR becomes psRAW, and just the fields common to all styles
        // are then filled.
        p.Style = style == psGPT ? psGPT : style == psMBR ? psMBR : psRAW;
        p.StartingOffset = static_cast<int64_t>(U64(reply, at + 8));
        p.Length = static_cast<int64_t>(U64(reply, at + 16));
        p.Number = U32(reply, at + 24);
        p.Rewrite = U8(reply, at + 28);
        // The bytes from offset 32 mean different things for each style, so they must not be read
        // before the style is known.
        if (p.Style == psMBR) {
            p.Typ = U8(reply, at + 32);
            p.BootIndicator = U8(reply, at + 33);
            p.Recognized = U8(reply, at + 34);
            p.HiddenSectors = U32(reply, at + 36);
        } else if (p.Style == psGPT) {
            p.GPTType = GuidFromBytes(reply.substr(at + 32, 16));
            // The name field is 72 bytes, which is 36 UTF-16 units.
            p.Name = Utf16LeToUtf8(reply.substr(at + 72, 72));
        }
        if (p.Length > 0)
            layout.push_back(p);
    }
    return layout;
}

namespace {

// Limits the read that a header can ask for. The usual table of 128 entries of 128 bytes needs
// 16384.
constexpr std::size_t kMaxGptEntryBytes = 1u << 20;
constexpr int kMaxLogicalPartitions = 128;

bool IsExtendedType(uint8_t t) { return t == 0x05 || t == 0x0F || t == 0x85; }

struct TGptHeader {
    uint64_t EntriesLba = 0;
    uint32_t Count = 0, EntrySize = 0, EntriesCrc = 0;
    std::string DiskId;
};

// Returns a header only when its signature, size, checksum and own position all agree.
std::optional<TGptHeader> ReadGptHeader(const TDiskReader& read, uint64_t lba, uint32_t ss)
{
    const auto sector = read(lba * ss, ss);
    // 92 bytes end just after the checksum of the entries, the last field used here.
    if (!sector || sector->size() < 92 || sector->compare(0, 8, "EFI PART") != 0)
        return std::nullopt;
    const std::string_view s(*sector);
    const uint32_t headerSize = U32(s, 12);
    if (headerSize < 92 || headerSize > s.size())
        return std::nullopt;
    // The stored checksum was computed with its own field set to zero, so that field is cleared in
    // a copy before comparing.
    std::string copy(s.substr(0, headerSize));
    PutLE(copy, 16, 0, 4);
    if (Crc32(copy) != U32(s, 16) || U64(s, 24) != lba)
        return std::nullopt;
    TGptHeader h;
    h.EntriesLba = U64(s, 72);
    h.Count = U32(s, 80);
    h.EntrySize = U32(s, 84);
    h.EntriesCrc = U32(s, 88);
    h.DiskId = std::string(s.substr(56, 16));
    // An entry of at least 128 bytes lets GptReply cut 128-byte slices. The product is taken in 64
    // bits, since two 32-bit factors could overflow.
    if (h.EntrySize < 128 || h.EntrySize % 8 || uint64_t(h.Count) * h.EntrySize > kMaxGptEntryBytes)
        return std::nullopt;
    return h;
}

std::optional<std::string> GptReply(const TDiskReader& read, uint32_t ss, uint64_t diskBytes)
{
    std::vector<uint64_t> headers {1};
    // The backup header sits in the last sector: a disk of 1000 sectors has it at 999. Very small
    // disks are excluded, as their last sector would be the primary header again.
    if (diskBytes / ss > 2)
        headers.push_back(diskBytes / ss - 1);
    for (const uint64_t lba : headers) {
        const auto h = ReadGptHeader(read, lba, ss);
        if (!h)
            continue;
        const std::size_t bytes = std::size_t(h->Count) * h->EntrySize;
        const auto entries = read(h->EntriesLba * ss, bytes);
        // Damaged entries make the loop go on to the backup, even when the header itself was good.
        if (!entries || entries->size() < bytes || Crc32(*entries) != h->EntriesCrc)
            continue;
        std::string reply(48, '\0');
        PutLE(reply, 0, psGPT, 4);
        reply.replace(8, 16, h->DiskId);
        uint32_t count = 0;
        for (uint32_t i = 0; i < h->Count; ++i) {
            const std::string_view e = std::string_view(*entries).substr(std::size_t(i) * h->EntrySize, 128);
            // Unused slots are skipped, but the partition number below still comes from the slot,
            // so slot 3 stays number 3 when slot 2 is free.
            if (GuidFromBytes(e.substr(0, 16)).IsNull())
                continue;
            // The last sector is inclusive, hence the + 1 in the length: 2048 to 4095 is 2048
            // sectors.
            const uint64_t first = U64(e, 32), last = U64(e, 40);
            if (last < first)
                continue;
            const std::size_t at = reply.size();
            reply.resize(at + 144, '\0');
            PutLE(reply, at, psGPT, 4);
            PutLE(reply, at + 8, first * ss, 8);
            PutLE(reply, at + 16, (last - first + 1) * ss, 8);
            PutLE(reply, at + 24, i + 1, 4);
            reply.replace(at + 32, 16, e.substr(0, 16));   // type
            reply.replace(at + 48, 16, e.substr(16, 16));  // partition id
            reply.replace(at + 64, 8, e.substr(48, 8));    // attributes
            reply.replace(at + 72, 72, e.substr(56, 72));  // name
            ++count;
        }
        // Written last because skipped slots make the count smaller than the header's. A valid
        // table without partitions still returns a reply, with count 0.
        PutLE(reply, 4, count, 4);
        return reply;
    }
    return std::nullopt;
}

// Appends one 32-byte entry and raises the count in the first four bytes, so the reply must
// already have its 8-byte header. A start of 2048 with 512-byte sectors is stored as byte offset
// 1048576.
void AddClassicEntry(std::string& reply, uint64_t startLba, uint64_t sectors, uint32_t number, uint8_t type,
                     bool boot, uint32_t ss)
{
    const std::size_t at = reply.size();
    reply.resize(at + 32, '\0');
    PutLE(reply, at, startLba * ss, 8);
    PutLE(reply, at + 8, sectors * ss, 8);
    PutLE(reply, at + 16, startLba, 4);
    PutLE(reply, at + 20, number, 4);
    reply[at + 24] = static_cast<char>(type);
    reply[at + 25] = boot ? 1 : 0;
    reply[at + 26] = 1;
    PutLE(reply, 0, U32(reply, 0) + 1, 4);
}

}  // namespace

std::optional<TLayoutReply> BuildLayoutReply(const TDiskReader& read, uint32_t sectorSize, uint64_t diskBytes)
{
    // The size must be a power of two: 4096 & 4095 is 0, while 1000 & 999 is not.
    if (sectorSize < 512 || sectorSize > 65536 || sectorSize & (sectorSize - 1))
        return std::nullopt;
    const auto mbr = read(0, 512);
    if (!mbr || mbr->size() < 512 || U16(*mbr, 510) != 0xAA55)
        return std::nullopt;
    const std::string_view m(*mbr);
    bool protective = false;
    // The four entries of 16 bytes start at 446, with the type at offset 4. Type 0xEE marks a disk
    // whose real table is GPT.
    for (int i = 0; i < 4; ++i)
        protective |= U8(m, 446 + 16 * i + 4) == 0xEE;
    // If neither GPT copy can be read, the boot record is decoded as a classic one, and the 0xEE
    // entry then appears as an ordinary partition.
    if (protective)
        if (auto gpt = GptReply(read, sectorSize, diskBytes))
            return TLayoutReply {true, std::move(*gpt)};

    std::string reply(8, '\0');
    PutLE(reply, 4, U32(m, 440), 4);
    uint64_t extendedStart = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t at = 446 + 16 * i;
        const uint8_t type = U8(m, at + 4);
        const uint32_t start = U32(m, at + 8), sectors = U32(m, at + 12);
        if (type == 0 || sectors == 0)
            continue;
        AddClassicEntry(reply, start, sectors, i + 1, type, U8(m, at) == 0x80, sectorSize);
        // The extended partition is listed itself, and the first one found also starts the chain
        // of logical partitions.
        if (IsExtendedType(type) && extendedStart == 0)
            extendedStart = start;
    }
    // Logical partitions: a chain of boot records inside the extended one,
    // each giving one partition (relative to itself) and the next record
    // (relative to the extended partition).
    std::set<uint64_t> seen;
    uint64_t ebr = extendedStart;
    // Logical partitions are numbered from 5, after the four primary slots. The upper limit ends a
    // chain that is too long.
    for (uint32_t number = 5; ebr != 0 && number < 5 + kMaxLogicalPartitions; ++number) {
        // A record already visited means that the chain loops. As with an unreadable record, the
        // partitions found so far are kept.
        if (!seen.insert(ebr).second)
            break;
        const auto sector = read(ebr * sectorSize, 512);
        if (!sector || sector->size() < 512 || U16(*sector, 510) != 0xAA55)
            break;
        const std::string_view e(*sector);
        const uint8_t type = U8(e, 446 + 4);
        const uint32_t start = U32(e, 446 + 8), sectors = U32(e, 446 + 12);
        if (type != 0 && sectors != 0)
            AddClassicEntry(reply, ebr + start, sectors, number, type, U8(e, 446) == 0x80, sectorSize);
        const uint8_t nextType = U8(e, 446 + 16 + 4);
        const uint32_t next = U32(e, 446 + 16 + 8);
        // With the extended partition at 10000, a next value of 5000 leads to 15000 and a
        // following 9000 to 19000, not 24000. Zero ends the chain.
        ebr = IsExtendedType(nextType) && next != 0 ? extendedStart + next : 0;
    }
    return TLayoutReply {false, std::move(reply)};
}

// An unreadable disk and one without partitions both give an empty list.
TDiskLayout ReadPartitionTable(const TDiskReader& read, uint32_t sectorSize, uint64_t diskBytes)
{
    const auto reply = BuildLayoutReply(read, sectorSize, diskBytes);
    if (!reply)
        return {};
    return reply->Extended ? DecodeDriveLayoutEx(reply->Bytes) : DecodeDriveLayout(reply->Bytes);
}

// Fills the gaps of t from s; values that t already has win, except for the serial number and
// SMART block handled at the end.
void MergeDeviceInfo(const TDeviceInfo& s, TDeviceInfo& t)
{
    const auto str = [](const std::string& from, std::string& to) {
        if (Empty(to))
            to = from;
    };
    // Zero or false counts as not set, so for flags the result is true when either record has it.
    const auto num = [](auto from, auto& to) {
        if (!to)
            to = from;
    };
    // These fields use -1 as the unset mark, so a stored 0 is a real value and is kept.
    const auto minusOne = [](int32_t from, int32_t& to) {
        if (to == -1)
            to = from;
    };
    num(s.Removable, t.Removable);
    num(s.MediaType, t.MediaType);
    str(s.VolumeLabel, t.VolumeLabel);
    str(s.Model, t.Model);
    str(s.Description, t.Description);
    str(s.LogicalSerial, t.LogicalSerial);
    str(s.Revision, t.Revision);
    str(s.WorldWideName, t.WorldWideName);
    str(s.DosDevice, t.DosDevice);
    num(s.Number, t.Number);
    num(s.BusType, t.BusType);
    num(s.CtlBufSize, t.CtlBufSize);
    num(s.ECCCode, t.ECCCode);
    num(s.SMARTSupport, t.SMARTSupport);
    num(s.SMARTActive, t.SMARTActive);
    num(s.HasNoSeekPenalty, t.HasNoSeekPenalty);
    num(s.SSD, t.SSD);
    num(s.Read_CDR, t.Read_CDR);
    num(s.Read_CDRW, t.Read_CDRW);
    num(s.Write_CDR, t.Write_CDR);
    num(s.Write_CDRW, t.Write_CDRW);
    num(s.Read_DVDROM, t.Read_DVDROM);
    num(s.Read_DVDR, t.Read_DVDR);
    num(s.Read_DVDRAM, t.Read_DVDRAM);
    num(s.Write_DVDR, t.Write_DVDR);
    num(s.Write_DVDRAM, t.Write_DVDRAM);
    num(s.Temperature, t.Temperature);
    num(s.PowerOnHours, t.PowerOnHours);
    num(s.NominalMediaRotationRate, t.NominalMediaRotationRate);
    str(s.FileSystem, t.FileSystem);
    num(s.ClusterSize, t.ClusterSize);
    num(s.LengthInBytes, t.LengthInBytes);
    num(s.LogicalSize, t.LogicalSize);
    minusOne(s.HaId, t.HaId);
    minusOne(s.Target, t.Target);
    minusOne(s.Lun, t.Lun);
    minusOne(s.PathId, t.PathId);
    minusOne(s.LayoutIndex, t.LayoutIndex);
    if (t.DeviceType == kDeviceTypeUnknown)
        t.DeviceType = s.DeviceType;
    // A serial shorter than five characters gives way to a longer one: "1234" is replaced by
    // "ABC123", but "12345" is kept. Lengths are compared without the padding.
    const std::string ts = Trim(t.SerialNumber), ss = Trim(s.SerialNumber);
    if (ts.size() < 5 && ss.size() > ts.size())
        t.SerialNumber = s.SerialNumber;
    // A record without attributes (a scratch record, a volume) must not wipe
    // the ones the target already holds.
    if (s.SMART != SMART_DATA {})
        t.SMART = s.SMART;
}

// The sources are asked in a fixed order and the first clear answer wins; nullopt means that none
// gave one.
std::optional<bool> DriveSaysSolidState(const TDeviceInfo& info)
{
    if (info.NominalMediaRotationRate == 1)
        return true;
    // This range holds real speeds: 7200 is 0x1C20 and gives false. A rate of 0 tells nothing and
    // falls through to the next source.
    if (info.NominalMediaRotationRate >= 0x0401 && info.NominalMediaRotationRate <= 0xFFFE)
        return false;
    if (info.NVMe)
        return true;
    // A negative Rotational means unknown. For a virtual disk the value is ignored.
    if (info.Rotational >= 0 && !info.VirtualDisk)
        return info.Rotational == 0;
    return std::nullopt;
}
