// EDID decoding: the real monitor blocks compared with edid-decode's reading
// beside each, and the cases the corpus lacks built byte by byte.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "TestSupport.h"
#include "engine/core/TextUtils.h"
#include "engine/display/Torvik_EDID.h"

namespace {

namespace fs = std::filesystem;

// What edid-decode printed for one block.
struct ToolReading {
    std::string manufacturer, version;
    // An empty optional means that the tool printed no such line, which differs from a printed 0.
    // The corpus test then either skips the comparison or expects the decoder's default.
    std::optional<unsigned> model, serial, week, year;
    std::optional<int> widthCm, heightCm;
    // Kept as printed, with two decimals, so that it can be compared as text without rounding
    // questions.
    std::optional<std::string> gamma;
    std::optional<std::pair<int, int>> preferred;
    std::optional<std::string> name, productSerial, text;
    std::optional<std::array<int, 5>> ranges;  // min V, max V, min H, max H, dot clock
    std::optional<uint32_t> lastVendorOui;      // of the announced CTA blocks
};

// Patterns are compiled once; the corpus has thousands of lines.
const std::regex& Re(const char* pattern)
{
    // The key is the pointer, not the text it points to. That works because callers pass string
    // literals, which live as long as the program; a pattern built in a reused buffer would find
    // the wrong expression. References into a std::map survive later insertions, so returning one
    // is sound.
    static std::map<const char*, std::regex> cache;
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.emplace(pattern, std::regex(pattern)).first;
    return it->second;
}

// Takes the text between the first and the last quote, so an apostrophe inside a monitor name is
// kept. With no quote, or just one, the result is empty.
std::string Quoted(const std::string& line)
{
    const auto a = line.find('\'');
    const auto b = line.rfind('\'');
    return a == std::string::npos || b == a ? std::string() : line.substr(a + 1, b - a - 1);
}

// Walks the tool's output line by line, remembering which block it is in. Block 0 supplies the
// base fields; later blocks matter only if they are CTA blocks within the announced count, and
// only for their vendor OUI.
ToolReading ReadTool(const std::string& text, unsigned announcedExtensions)
{
    ToolReading t;
    std::istringstream in(text);
    std::string line;
    // With -1, whatever comes before the first block heading matches neither branch below.
    int block = -1;
    bool cta = false;
    std::smatch m;
    while (std::getline(in, line)) {
        // The checks that follow the decoding repeat block headings.
        if (line == "Warnings:" || line == "Failures:" || StartsWith(line, "edid-decode SHA"))
            break;
        // Headings are matched on the untrimmed line, so an indented line cannot start a new
        // block.
        if (std::regex_search(line, m, Re(R"(^Block (\d+), (.*):$)"))) {
            block = std::stoi(m[1]);
            cta = StartsWith(m[2].str(), "CTA-861");
            continue;
        }
        const std::string l = Trim(line);
        if (block == 0) {
            if (std::regex_search(l, m, Re(R"(^EDID Structure Version & Revision: (\S+))")))
                t.version = m[1];
            else if (std::regex_search(l, m, Re(R"(^Manufacturer: (\S+))")))
                t.manufacturer = m[1];
            else if (std::regex_search(l, m, Re(R"(^Model: (\d+))")))
                t.model = std::stoul(m[1]);
            else if (std::regex_search(l, m, Re(R"(^Serial Number: (\d+))")))
                t.serial = std::stoul(m[1]);
            else if (std::regex_search(l, m, Re(R"(^Made in: week (\d+) of (\d+))"))) {
                // A model year line carries no week, so week then stays empty and the test does
                // not compare it.
                t.week = std::stoul(m[1]);
                t.year = std::stoul(m[2]);
            } else if (std::regex_search(l, m, Re(R"(^(Made in|Model year): (\d+)$)")))
                t.year = std::stoul(m[2]);
            else if (std::regex_search(l, m, Re(R"(^Maximum image size: (\d+) cm x (\d+) cm)"))) {
                t.widthCm = std::stoi(m[1]);
                t.heightCm = std::stoi(m[2]);
            } else if (std::regex_search(l, m, Re(R"(^Gamma: (\d\.\d\d)$)")))
                t.gamma = m[1];
            else if (!t.preferred && std::regex_search(l, m, Re(R"(^DTD 1: +(\d+)x(\d+))")))
                t.preferred = std::make_pair(std::stoi(m[1]), std::stoi(m[2]));
            else if (StartsWith(l, "Display Product Name: '"))
                t.name = Quoted(l);
            else if (StartsWith(l, "Display Product Serial Number: '"))
                t.productSerial = Quoted(l);
            else if (StartsWith(l, "Alphanumeric Data String: '"))
                t.text = Quoted(l);
            else if (std::regex_search(
                         l, m, Re(R"(^Monitor ranges \(.*\): (\d+)-(\d+) Hz V, (\d+)-(\d+) kHz H, max dotclock (\d+) MHz)")))
                t.ranges = std::array<int, 5> {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
                                               std::stoi(m[5])};
        } else if (cta && block > 0 && unsigned(block) <= announcedExtensions &&
                   std::regex_search(l, m, Re(R"(^Vendor-Specific Data Block .*OUI ([0-9A-F]{2})-([0-9A-F]{2})-([0-9A-F]{2}))"))) {
            // The three printed pairs are joined before conversion: "00-0C-03" becomes "000C03",
            // or 0x000C03. Each match overwrites the one before, so the last vendor block wins, as
            // it does in the decoder.
            t.lastVendorOui = uint32_t(std::stoul(m[1].str() + m[2].str() + m[3].str(), nullptr, 16));
        }
    }
    return t;
}

// Converting char to uint8_t wraps modulo 256, so bytes from 0x80 up keep their value even where
// char is signed.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(EdidCorpus, AgreesWithEdidDecode)
{
    REQUIRE_SHARED_FIXTURES();
    const fs::path dir = fs::path(SharedFixtures()) / "edid";
    // Counts the monitors compared, so that a directory without any .bin file fails instead of
    // passing silently.
    int compared = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".bin")
            continue;
        const std::string stem = e.path().stem().string();
        SCOPED_TRACE(stem);
        const std::vector<uint8_t> b = Bytes(ReadFileBytes(e.path().string()));
        // Has to stop the test here, since byte 126 and the descriptor bytes are indexed directly
        // below.
        ASSERT_GE(b.size(), 128u);
        // Byte 126 is the number of extensions the base block announces. The decoder does not go
        // beyond it, so the tool's reading is limited in the same way.
        const ToolReading t = ReadTool(ReadFileBytes((dir / (stem + ".edid-decode.txt")).string()), b[126]);
        TEDIDRecord r;
        DecodeEDID(r, b);

        EXPECT_EQ(r.ManufacturerCode, t.manufacturer);
        EXPECT_EQ(r.Version, t.version);
        ASSERT_TRUE(t.model.has_value());
        EXPECT_EQ(r.ProductCode, *t.model);
        // A missing serial line is taken as 0, so the decoder must report 0 there too.
        EXPECT_EQ(r.SerialNumber, t.serial.value_or(0));
        ASSERT_TRUE(t.year.has_value());
        EXPECT_EQ(r.Year, *t.year);
        if (t.week) {
            EXPECT_EQ(r.Week, *t.week);
        }
        if (t.widthCm) {
            EXPECT_EQ(r.Width, *t.widthCm);
            EXPECT_EQ(r.Height, *t.heightCm);
        }
        if (t.gamma) {
            // Formats the decoded value the way the tool prints it: 2.2 becomes "2.20".
            char g[16];
            std::snprintf(g, sizeof g, "%.2f", r.Gamma);
            EXPECT_EQ(g, *t.gamma);
        }
        if (t.preferred) {
            EXPECT_EQ(r.MaxHRes, t.preferred->first);
            EXPECT_EQ(r.MaxVRes, t.preferred->second);
        }
        // Texts are compared even when the tool printed none; the decoder must then leave them
        // empty and not pick up bytes from another descriptor.
        EXPECT_EQ(r.Name, t.name.value_or(""));
        EXPECT_EQ(r.ProductNumber, t.productSerial.value_or(""));
        EXPECT_EQ(r.Text, t.text.value_or(""));
        // Only the second to fourth descriptors are read; an EDID 1.1 block
        // may keep its limits in the first, which then stay 0.
        const bool firstOnly = b[54] == 0 && b[55] == 0 && b[57] == 0xFD &&
                               b[75] != 0xFD && b[93] != 0xFD && b[111] != 0xFD;
        // The four descriptors start at 54, 72, 90 and 108, each with its tag three bytes in,
        // hence 57, 75, 93 and 111. The two zero bytes at 54 tell a descriptor from a detailed
        // timing, which holds its pixel clock there.
        if (firstOnly) {
            EXPECT_EQ(r.MaxVertFieldRate, 0);
            EXPECT_EQ(r.MaxPixelClock, 0);
        } else if (t.ranges) {
            EXPECT_EQ(r.MinVertFieldRate, (*t.ranges)[0]);
            EXPECT_EQ(r.MaxVertFieldRate, (*t.ranges)[1]);
            EXPECT_EQ(r.MinHorzLineRate, (*t.ranges)[2]);
            EXPECT_EQ(r.MaxHorzLineRate, (*t.ranges)[3]);
            EXPECT_EQ(r.MaxPixelClock, (*t.ranges)[4]);
        }
        EXPECT_EQ(r.IEEEID, t.lastVendorOui.value_or(0));
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

namespace {

// A base block with the given bytes set; the rest stays zero.
std::vector<uint8_t> Block(std::size_t size, std::initializer_list<std::pair<std::size_t, uint8_t>> set)
{
    std::vector<uint8_t> b(size, 0);
    // Uses at(), so a mistyped offset in a table throws instead of writing outside the block.
    for (const auto& [at, v] : set)
        b.at(at) = v;
    return b;
}

// Fills one 18-byte descriptor starting at d: the tag at d + 3 and 13 text bytes from d + 5.
// Longer text is cut and shorter text is padded with zeros. The block must reach at least d + 17.
void PutText(std::vector<uint8_t>& b, std::size_t d, uint8_t tag, const std::string& text)
{
    b[d + 3] = tag;
    for (std::size_t k = 0; k < 13; ++k)
        b[d + 5 + k] = k < text.size() ? uint8_t(text[k]) : 0;
}

}  // namespace

TEST(EdidDecode, BaseBlockFields)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::function<void(const TEDIDRecord&)> check;
    };
    // Positions are absolute offsets in the block. 0x1E6D splits into the five-bit letters 7, 19
    // and 13, which is GSM. The diagonal comes from 60 x 34 cm: the root of 4756 is 68.96 cm, or
    // 27.15 inches.
    const std::vector<Case> cases = {
        {"GSM", Block(128, {{8, 0x1E}, {9, 0x6D}}), [](const TEDIDRecord& r) { EXPECT_EQ(r.ManufacturerCode, "GSM"); }},
        {"DEL", Block(128, {{8, 0x10}, {9, 0xAC}}), [](const TEDIDRecord& r) { EXPECT_EQ(r.ManufacturerCode, "DEL"); }},
        {"year and gamma", Block(128, {{17, 33}, {23, 120}}),
         [](const TEDIDRecord& r) {
             // The year byte counts from 1990, so 33 gives 2023. Gamma is stored as a hundredfold
             // less 100: (120 + 100) / 100 = 2.2.
             EXPECT_EQ(r.Year, 2023);
             EXPECT_DOUBLE_EQ(r.Gamma, 2.2);
         }},
        {"diagonal", Block(128, {{21, 60}, {22, 34}}),
         [](const TEDIDRecord& r) { EXPECT_NEAR(r.Diagonal, 27.15, 0.005); }},
        {"3840 x 2160", Block(128, {{56, 0x00}, {58, 0xF0}, {59, 0x70}, {61, 0x80}}),
         [](const TEDIDRecord& r) {
             // The upper four bits of bytes 58 and 61 extend the sizes in 56 and 59: 0xF and 0x00
             // give 0xF00 = 3840, 0x8 and 0x70 give 0x870 = 2160.
             EXPECT_EQ(r.MaxHRes, 3840);
             EXPECT_EQ(r.MaxVRes, 2160);
         }},
        {"range offsets 2 and 2", Block(128, {{75, 0xFD}, {76, 0x0A}, {77, 48}, {78, 0x27}, {79, 30}, {80, 40}, {81, 60}}),
         [](const TEDIDRecord& r) {
             // Flags 0x0A hold 2 in both bit pairs, which adds 255 to each maximum only: 39 + 255
             // = 294 Hz and 40 + 255 = 295 kHz. The clock byte counts in tens of MHz, so 60 is
             // 600.
             EXPECT_EQ(r.MinVertFieldRate, 48);
             EXPECT_EQ(r.MaxVertFieldRate, 294);
             EXPECT_EQ(r.MinHorzLineRate, 30);
             EXPECT_EQ(r.MaxHorzLineRate, 295);
             EXPECT_EQ(r.MaxPixelClock, 600);
         }},
        {"range offsets 3 and 3", Block(128, {{93, 0xFD}, {94, 0x0F}, {95, 1}, {96, 2}, {97, 3}, {98, 4}}),
         [](const TEDIDRecord& r) {
             // Flags 0x0F hold 3 in both pairs, which adds 255 to the minimums as well: 1, 2, 3
             // and 4 become 256 to 259. The descriptor is the third one, so its position must not
             // matter.
             EXPECT_EQ(r.MinVertFieldRate, 256);
             EXPECT_EQ(r.MaxVertFieldRate, 257);
             EXPECT_EQ(r.MinHorzLineRate, 258);
             EXPECT_EQ(r.MaxHorzLineRate, 259);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TEDIDRecord r;
        DecodeEDID(r, c.bytes);
        c.check(r);
    }
}

TEST(EdidDecode, DescriptorTextsTrimmedAndLaterWins)
{
    std::vector<uint8_t> b(128, 0);
    PutText(b, 72, 0xFC, "OLD NAME");
    // A newline ends the text and blanks fill the rest; neither may reach the name. Sharing the
    // tag with the descriptor before it makes this the later one, which wins.
    PutText(b, 90, 0xFC, "U2720Q\n     ");
    // The literal is split because a hex escape takes every hex digit that follows, and "\xE91"
    // would swallow the 1.
    PutText(b, 108, 0xFF, "  SN\xE9" "1 ");
    TEDIDRecord r;
    DecodeEDID(r, b);
    EXPECT_EQ(r.Name, "U2720Q");
    EXPECT_EQ(r.ProductNumber, "SN\u00e91");  // 8-bit text as Latin-1
    EXPECT_EQ(r.Text, "");
}

TEST(EdidDecode, CtaVendorBlock)
{
    // Base block announcing one extension; a CTA block whose data-block
    // collection holds a video block and a vendor-specific block.
    auto withCta = [](std::vector<uint8_t> collection, uint8_t tag = 0x02) {
        std::vector<uint8_t> b(256, 0);
        b[126] = 1;
        b[128] = tag;
        b[129] = 3;
        // The offset, counted from the start of the extension, marks where the data blocks end.
        // Nine collection bytes give 13, so they occupy bytes 132 to 140.
        b[130] = uint8_t(4 + collection.size());
        std::copy(collection.begin(), collection.end(), b.begin() + 132);
        b[255] = 0x5A;
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t ieee;
    };
    // A data block's first byte holds its type in the top three bits and its length in the low
    // five: 0x65 is type 3 (vendor) with 5 bytes, 0x42 is type 2 (video) with 2. The OUI follows
    // low byte first, so 03 0C 00 reads as 0x000C03. The final row keeps a valid vendor block but
    // changes the extension tag, and nothing may be read from it.
    const std::vector<Case> cases = {
        {"vendor block first", withCta({0x65, 0x03, 0x0C, 0x00, 0x10, 0x00, 0x42, 0x01, 0x02}), 0x000C03},
        {"after a video block", withCta({0x42, 0x10, 0x04, 0x67, 0xD8, 0x5D, 0xC4, 0x01, 0x78, 0x80, 0x00}), 0xC45DD8},
        {"last vendor block wins",
         withCta({0x65, 0x03, 0x0C, 0x00, 0x10, 0x00, 0x64, 0xD8, 0x5D, 0xC4, 0x01}), 0xC45DD8},
        {"no vendor block", withCta({0x42, 0x10, 0x04}), 0},
        {"not a CTA extension", withCta({0x65, 0x03, 0x0C, 0x00, 0x10, 0x00}, 0x70), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TEDIDRecord r;
        DecodeEDID(r, c.bytes);
        EXPECT_EQ(r.IEEEID, c.ieee);
    }
    // The base block alone announces the extension it does not hold.
    std::vector<uint8_t> base = withCta({0x65, 0x03, 0x0C, 0x00, 0x10, 0x00});
    // Byte 126 still says 1 after the cut, so the decoder has to check the buffer's size and not
    // just the announced count.
    base.resize(128);
    TEDIDRecord r;
    DecodeEDID(r, base);
    EXPECT_EQ(r.IEEEID, 0u);
}

TEST(EdidDecode, HostileBlocksStayInsideTheBuffer)
{
    // One record is reused throughout, starting with a stale name, so each decode must clear what
    // the previous one left.
    TEDIDRecord r;
    r.Name = "stale";
    DecodeEDID(r, {});
    EXPECT_EQ(r.Name, "");
    EXPECT_EQ(r.ManufacturerCode, "");

    // Short blocks read as zero-padded; a truncated extension whose offset
    // and block lengths point far beyond the end; 255 extensions announced
    // in a 256-byte buffer. Each runs under the sanitizers without a read
    // outside the vector.
    for (std::size_t n : {1u, 20u, 127u, 130u, 200u, 256u}) {
        // Filled with 0xFF, every offset and length reads as its largest value. A size of 130 ends
        // just before the extension's offset byte, and 200 ends in the middle of the extension.
        std::vector<uint8_t> b(n, 0xFF);
        if (n > 126)
            b[126] = 0xFF;
        // Without the CTA tag the extension would be ignored and its lengths never followed.
        if (n > 128)
            b[128] = 0x02;
        SCOPED_TRACE(n);
        DecodeEDID(r, b);
        // The year is byte 17. Only the one-byte block lacks it, reads 0 there and gives 1990; the
        // others give 2245.
        EXPECT_EQ(r.Year, n > 17 ? 255 + 1990 : 1990);
    }
}
