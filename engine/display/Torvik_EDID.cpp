#include "engine/display/Torvik_EDID.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/TextUtils.h"

namespace {

constexpr std::size_t kBlockSize = 128;
constexpr uint8_t kCtaExtensionTag = 0x02;
constexpr uint8_t kVendorSpecificBlock = 3;

// Bytes outside the block read as zero, so a short or truncated block
// decodes what it holds and nothing beyond it is touched.
class Bytes {
public:
    explicit Bytes(const std::vector<uint8_t>& b) : b_(b) {}
    uint8_t operator[](std::size_t at) const { return at < b_.size() ? b_[at] : 0; }
    uint16_t U16(std::size_t at) const { return static_cast<uint16_t>((*this)[at] | ((*this)[at + 1] << 8)); }
    uint32_t U32(std::size_t at) const
    {
        return uint32_t((*this)[at]) | uint32_t((*this)[at + 1]) << 8 | uint32_t((*this)[at + 2]) << 16 |
               uint32_t((*this)[at + 3]) << 24;
    }
    std::size_t size() const { return b_.size(); }

private:
    const std::vector<uint8_t>& b_;
};

std::string DescriptorText(const Bytes& b, std::size_t d)
{
    std::string text;
    for (std::size_t k = 0; k < 13; ++k) {
        const uint8_t c = b[d + 5 + k];
        if (c == 0)
            break;
        text.push_back(static_cast<char>(c));
    }
    return Trim(Latin1ToUtf8(text));
}

void DecodeRangeLimits(TEDIDRecord& r, const Bytes& b, std::size_t d)
{
    const uint8_t f = b[d + 4];
    r.MinVertFieldRate = b[d + 5];
    r.MaxVertFieldRate = b[d + 6];
    r.MinHorzLineRate = b[d + 7];
    r.MaxHorzLineRate = b[d + 8];
    r.MaxPixelClock = static_cast<uint16_t>(b[d + 9] * 10);
    // EDID 1.4 rate offsets: 2 raises the maximum by 255, 3 both limits.
    switch (f & 0x03) {
    case 3:
        r.MinVertFieldRate += 255;
        [[fallthrough]];
    case 2:
        r.MaxVertFieldRate += 255;
        break;
    default:
        break;
    }
    switch ((f >> 2) & 0x03) {
    case 3:
        r.MinHorzLineRate += 255;
        [[fallthrough]];
    case 2:
        r.MaxHorzLineRate += 255;
        break;
    default:
        break;
    }
}

// The data-block collection of one CTA-861 extension starting at `base`;
// the last vendor-specific block of the collection wins.
void WalkCtaBlock(TEDIDRecord& r, const Bytes& b, std::size_t base)
{
    // D is where the detailed timings begin; the collection lies between
    // offset 4 and D. Below 5 there is none.
    const int d = b[base + 2];
    int found = -1;
    for (int i = 0; i < d - 4;) {
        const uint8_t h = b[base + 4 + std::size_t(i)];
        if ((h >> 5) == kVendorSpecificBlock)
            found = i;
        i += (h & 0x1F) + 1;
    }
    if (found >= 0) {
        const std::size_t at = base + 5 + std::size_t(found);
        r.IEEEID = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16;
    }
}

}  // namespace

void DecodeEDID(TEDIDRecord& r, const std::vector<uint8_t>& bytes)
{
    r = {};
    if (bytes.empty())
        return;
    const Bytes b(bytes);

    const uint16_t v = static_cast<uint16_t>(b[8] << 8 | b[9]);
    r.ManufacturerCode = {static_cast<char>(0x40 + ((v >> 10) & 0x1F)), static_cast<char>(0x40 + ((v >> 5) & 0x1F)),
                          static_cast<char>(0x40 + (v & 0x1F))};
    r.ProductCode = b.U16(10);
    r.SerialNumber = b.U32(12);
    r.Week = b[16];
    r.Year = static_cast<uint16_t>(b[17] + 1990);
    r.Version = fmt::format("{}.{}", b[18], b[19]);
    r.VideoInterface = b[20] & 0x0F;
    r.Width = b[21];
    r.Height = b[22];
    r.Diagonal = std::sqrt(double(r.Width) * r.Width + double(r.Height) * r.Height) / 2.54;
    r.Gamma = (b[23] + 100) / 100.0;
    r.MaxHRes = static_cast<uint16_t>(b[56] + ((b[58] >> 4) << 8));
    r.MaxVRes = static_cast<uint16_t>(b[59] + ((b[61] >> 4) << 8));

    for (const std::size_t d : {std::size_t(72), std::size_t(90), std::size_t(108)}) {
        switch (b[d + 3]) {
        case 0xFC:
            r.Name = DescriptorText(b, d);
            break;
        case 0xFF:
            r.ProductNumber = DescriptorText(b, d);
            break;
        case 0xFE:
            r.Text = DescriptorText(b, d);
            break;
        case 0xFD:
            DecodeRangeLimits(r, b, d);
            break;
        default:
            break;
        }
    }

    // Every extension the base block announces and the buffer holds (at
    // least its header); only CTA-861 blocks carry vendor-specific blocks.
    const std::size_t announced = b[126];
    for (std::size_t k = 1; k <= announced; ++k) {
        const std::size_t base = k * kBlockSize;
        if (base + 4 > b.size())
            break;
        if (b[base] == kCtaExtensionTag)
            WalkCtaBlock(r, b, base);
    }
}
