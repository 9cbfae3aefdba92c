// Real drive replies of the shared corpus, decoded and compared with the
// output of independent tools stored beside each sample.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "TestSupport.h"
#include "engine/core/TextUtils.h"
#include "engine/storage/Torvik_Storage.h"

namespace fs = std::filesystem;

namespace {

// Returns the names with the suffix cut off, so a caller can append the endings of the sibling
// reports: "x.identify.bin" gives "x". The folder must exist, as the directory iterator throws
// otherwise; callers therefore run REQUIRE_SHARED_FIXTURES first.
std::vector<std::string> Samples(const std::string& folder, const std::string& suffix)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(SharedFixtures() + "/" + folder)) {
        const std::string n = e.path().filename().string();
        if (EndsWith(n, suffix))
            names.push_back(n.substr(0, n.size() - suffix.size()));
    }
    // Directory order is unspecified; sorting keeps the order of samples the same on each run.
    std::sort(names.begin(), names.end());
    return names;
}

// "Label:   value" lines of a tool's report.
std::map<std::string, std::string> Fields(const std::string& text)
{
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first colon separates, so a value that contains colons stays whole.
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = Trim(line.substr(0, colon));
        // The first line with a label wins; later repeats, such as those in a subsection of the
        // report, do not overwrite it.
        if (!out.count(key))
            out[key] = Trim(line.substr(colon + 1));
    }
    return out;
}

// Reads a number that has thousands separators and a rounded repeat in brackets: "1,024 bytes
// [1.02 kB]" gives 1024. Text without digits gives 0, and a value beyond 64 bits makes stoull
// throw.
uint64_t Digits(const std::string& s)
{
    std::string d;
    for (char c : s) {
        // Without this stop the digits of the rounded figure would be appended to the exact one.
        if (c == '[')
            break;
        if (c >= '0' && c <= '9')
            d += c;
    }
    return d.empty() ? 0 : std::stoull(d);
}

// Rebuilds the mode line as hdparm prints it, trailing space included. Mask 0x07 with active 2 and
// prefix "udma" gives "udma0 udma1 *udma2 ". An active value of -1 matches no bit, so nothing is
// starred.
std::string ModeList(const char* prefix, uint8_t mask, int active, int count)
{
    std::string out;
    for (int m = 0; m < count; ++m)
        if (mask & (1 << m))
            out += std::string(m == active ? "*" : "") + prefix + std::to_string(m) + " ";
    return out;
}

}  // namespace

TEST(StorageCorpus, IdentifyBlocksAgreeWithTheOtherTools)
{
    REQUIRE_SHARED_FIXTURES();
    const auto names = Samples("ata_identify", ".identify.bin");
    // An empty folder would otherwise let the loop pass without checking anything.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string base = SharedFixtures() + "/ata_identify/" + name;
        TDeviceInfo d;
        ASSERT_TRUE(DecodeIdentifyData(ReadFileBytes(base + ".identify.bin"), d));
        const std::string hdparmText = ReadFileBytes(base + ".hdparm.txt");
        const auto hdparm = Fields(hdparmText);
        // The decoder reduces runs of blanks inside a model name to one, so the tool's text gets
        // the same treatment before the comparison.
        EXPECT_EQ(d.Model, CollapseSpaces(hdparm.at("Model Number")));
        EXPECT_EQ(d.SerialNumber, hdparm.at("Serial Number"));
        EXPECT_EQ(d.Revision, hdparm.at("Firmware Revision"));

        // The capacity the drive offers: 48-bit count where it has one.
        const uint64_t lba48 = hdparm.count("LBA48  user addressable sectors")
                                   ? Digits(hdparm.at("LBA48  user addressable sectors"))
                                   : 0;
        const uint64_t lba28 = Digits(hdparm.at("LBA    user addressable sectors"));
        // Both counts are in 512-byte units. The 28-bit count serves only when the 48-bit line is
        // absent or zero.
        EXPECT_EQ(IdentifyCapacityBytes(d.IdentifyDeviceData), (lba48 ? lba48 : lba28) * 512);

        const std::string rate = hdparm.count("Nominal Media Rotation Rate") ? hdparm.at("Nominal Media Rotation Rate") : "";
        if (rate == "Solid State Device") {
            // A rate of 1 is the ATA value for a medium that does not rotate, not a speed.
            EXPECT_EQ(d.NominalMediaRotationRate, 1);
        } else if (!rate.empty()) {
            EXPECT_EQ(d.NominalMediaRotationRate, Digits(rate));
        } else {
            // When the tool prints no rate, the drive reported none: the word is either 0 or
            // 0xFFFF, and the decoder hands it on unchanged.
            EXPECT_TRUE(d.NominalMediaRotationRate == 0 || d.NominalMediaRotationRate == 0xFFFF);
        }

        // hdparm marks enabled features with "*" in front of the name.
        const std::regex smartLine(R"(\n\t   (\*| )\tSMART feature set)");
        std::smatch m;
        // The match keeps iterators into hdparmText, so the report has to stay in a named string
        // for as long as m is read.
        ASSERT_TRUE(std::regex_search(hdparmText, m, smartLine));
        EXPECT_TRUE(d.SMARTSupport);
        EXPECT_EQ(d.SMARTActive, m[1] == "*");

        const std::regex dma(R"(\tDMA: ([^\n]*)\n)"), pio(R"(\tPIO: ([^\n]*)\n)");
        // A report may lack the DMA line, and then the modes are not compared; the PIO line is
        // required.
        if (std::regex_search(hdparmText, m, dma)) {
            // Single-word, multiword and Ultra DMA follow one another on the tool's line, so the
            // three lists are joined in that order. 3, 3 and 8 are the numbers of mode bits looked
            // at.
            EXPECT_EQ(ModeList("sdma", d.SdmaModes, d.SdmaActive, 3) + ModeList("mdma", d.MdmaModes, d.MdmaActive, 3) +
                          ModeList("udma", d.UdmaModes, d.UdmaActive, 8),
                      m[1].str());
        }
        ASSERT_TRUE(std::regex_search(hdparmText, m, pio));
        // The tool's line carries no star for PIO, hence -1 as the active mode.
        EXPECT_EQ(ModeList("pio", d.PioModes, -1, 5), m[1].str());

        // The world-wide name: NAA, OUI and the unique id, in hex groups.
        const auto smartctl = Fields(ReadFileBytes(SharedFixtures() + "/ata_smart/" + name + ".smartctl.txt"));
        if (smartctl.count("LU WWN Device Id")) {
            const auto ours = SplitString(d.WorldWideName, ' '), theirs = SplitString(smartctl.at("LU WWN Device Id"), ' ');
            ASSERT_EQ(ours.size(), 3u);
            ASSERT_EQ(theirs.size(), 3u);
            // Comparing the groups as hexadecimal numbers ignores leading zeros and letter case,
            // in which the two texts may differ.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(std::stoull(ours[i], nullptr, 16), std::stoull(theirs[i], nullptr, 16));
        } else {
            EXPECT_EQ(d.WorldWideName, "");
        }
        // The same capacity is checked against a second tool, which prints it in bytes and not in
        // sectors.
        EXPECT_EQ(IdentifyCapacityBytes(d.IdentifyDeviceData), Digits(smartctl.at("User Capacity")));
    }
}

TEST(StorageCorpus, SmartSectorsAgreeWithTheOtherTool)
{
    REQUIRE_SHARED_FIXTURES();
    const auto names = Samples("ata_smart", ".smart-data.bin");
    ASSERT_FALSE(names.empty());
    // "  9 Power_On_Hours  0x0032   100   100   000    Old_age   Always  -  45"
    const std::regex row(R"(^\s*(\d+) (\S+)\s+0x([0-9a-f]{4})\s+(\d+)\s+(\d+)\s+(\d+)\s+\S+\s+\S+\s+\S+\s+(.*)$)");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string base = SharedFixtures() + "/ata_smart/" + name;
        TDeviceInfo d;
        ASSERT_TRUE(LoadSmartData(ReadFileBytes(base + ".smart-data.bin"), d.SMART));
        ASSERT_TRUE(LoadSmartData(ReadFileBytes(base + ".smart-thresholds.bin"), d.SMARTThresholds));
        // Temperature and PowerOnHours are filled in by this scan from the loaded attributes, so
        // it must run after LoadSmartData.
        ScanSmartAttributes(d);
        std::map<int, TSmartAttribute> ours;
        for (const auto& a : SmartAttributes(d))
            ours[a.Id] = a;

        std::istringstream in(ReadFileBytes(base + ".smartctl.txt"));
        std::string line;
        int rows = 0;
        while (std::getline(in, line)) {
            std::smatch m;
            // The whole line has to match, which skips headings and the other sections of the
            // report.
            if (!std::regex_match(line, m, row))
                continue;
            ++rows;
            const int id = std::stoi(m[1]);
            SCOPED_TRACE(line);
            // This must come before ours[id], since the map would otherwise create an empty
            // attribute for an unknown id and also upset the final count.
            ASSERT_TRUE(ours.count(id));
            const TSmartAttribute& a = ours[id];
            EXPECT_EQ(a.Flags, std::stoi(m[3], nullptr, 16));
            EXPECT_EQ(a.Current, std::stoi(m[4]));
            EXPECT_EQ(a.Worst, std::stoi(m[5]));
            EXPECT_EQ(a.Threshold, std::stoi(m[6]));
            // The other tool prints most raw values as the 48-bit number;
            // temperatures and hour counters only their low bytes.
            const std::string raw = Trim(m[7]);
            // stoull stops at the first character that is not a digit, so "33 (Min/Max 20/45)"
            // gives 33.
            const uint64_t first = std::stoull(raw);
            if (id == 190 || id == 194) {
                // For temperatures the higher raw bytes may hold other readings, so only the
                // lowest byte is compared.
                EXPECT_EQ(a.Raw & 0xFF, first);
            } else if (std::regex_match(raw, std::regex(R"(\d+)"))) {
                // Only purely numeric texts are compared; a form such as "12h+30m" is passed over.
                // The tool may have shown 48, 32 or 16 bits of the raw value, and a match at one
                // of these widths is enough.
                EXPECT_TRUE(a.Raw == first || (a.Raw & 0xFFFFFFFF) == first || (a.Raw & 0xFFFF) == first) << a.Raw;
            }
            // Some drives count minutes in attribute 9; the other tool knows
            // them by name, the raw bytes say nothing.
            if (id == 9 && m[2] == "Power_On_Hours") {
                EXPECT_EQ(d.PowerOnHours & 0xFFFF, first & 0xFFFF);
            }
            if (id == 194) {
                EXPECT_EQ(d.Temperature, static_cast<int16_t>(first));
            }
        }
        // The lookup above proves that each row of the tool was decoded; equal counts prove the
        // reverse, that no attribute was decoded which the tool does not list.
        EXPECT_EQ(rows, static_cast<int>(ours.size()));
    }
}

TEST(StorageCorpus, InquiryDataAgreesWithTheOtherTool)
{
    REQUIRE_SHARED_FIXTURES();
    for (const char* name : {"sg3_utils-inq_standard", "sg3_utils-inq_emc_symm"}) {
        SCOPED_TRACE(name);
        const std::string base = SharedFixtures() + "/scsi_inquiry/" + name;
        TDeviceInfo d;
        ASSERT_TRUE(DecodeInquiryData(ReadFileBytes(base + ".bin"), d));
        const auto tool = Fields(ReadFileBytes(base + ".sg_inq.txt"));
        // Vendor and product are separate padded fields in the reply; the decoder trims them and
        // joins them with one blank.
        EXPECT_EQ(d.Model, Trim(tool.at("Vendor identification")) + " " + Trim(tool.at("Product identification")));
        EXPECT_EQ(d.Revision, tool.at("Product revision level"));
    }
}

namespace {

// One partition as the tool prints it. Start and Size are in sectors, and Type stays text because
// it is a hex byte for "dos" and a GUID for "gpt". ReadDump fills the members by position, so
// their order matters.
struct TToolPartition {
    uint64_t Start = 0, Size = 0;
    std::string Type, Name;
};

// "label:" and the partition lines of a partition-table dump.
std::string ReadDump(const std::string& text, std::vector<TToolPartition>& parts)
{
    std::string label;
    std::istringstream in(text);
    std::string line;
    // The uuid and name parts are optional, and a group that did not take part reads as an empty
    // string. Lines without a name therefore give an empty Name.
    const std::regex part(R"(start=\s*(\d+), size=\s*(\d+), type=([0-9A-Fa-f-]+)(?:, uuid=[^,]*)?(?:, name="([^"]*)\")?)");
    while (std::getline(in, line)) {
        if (StartsWith(line, "label: "))
            label = line.substr(7);
        std::smatch m;
        if (std::regex_search(line, m, part))
            parts.push_back({std::stoull(m[1]), std::stoull(m[2]), m[3], m[4]});
    }
    return label;
}

// The reader keeps a reference to the image and not a copy, so the string must outlive it; a
// temporary must not be passed.
TDiskReader ImageReader(const std::string& image)
{
    return [&image](uint64_t offset, std::size_t length) -> std::optional<std::string> {
        // A start at or past the end counts as a failed read, and it also keeps substr from
        // throwing. A read that begins inside but runs over the end returns fewer bytes than asked
        // for.
        if (offset >= image.size())
            return std::nullopt;
        return image.substr(offset, length);
    };
}

}  // namespace

TEST(StorageCorpus, PartitionTablesAgreeWithTheOtherTool)
{
    REQUIRE_SHARED_FIXTURES();
    const auto names = Samples("partition_tables", ".img");
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string base = SharedFixtures() + "/partition_tables/" + name;
        const std::string image = ReadFileBytes(base + ".img");
        std::vector<TToolPartition> expected;
        const std::string dump = ReadFileBytes(base + ".sfdisk-dump.txt");
        const std::string label = ReadDump(dump, expected);
        // The tool prints a protective entry that disagrees with the disk size
        // already corrected; the disk holds the uncorrected one.
        const bool corrected = dump.find("PMBR size mismatch") != std::string::npos;
        // The dumps assume 512-byte sectors, so read every image that way.
        const auto reply = BuildLayoutReply(ImageReader(image), 512, image.size());
        const TDiskLayout layout = ReadPartitionTable(ImageReader(image), 512, image.size());
        // Any other label, or none, must give an empty layout. The reply is not checked in that
        // case.
        if (label != "dos" && label != "gpt") {
            EXPECT_TRUE(layout.empty());
            continue;
        }
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->Extended, label == "gpt");
        ASSERT_EQ(layout.size(), expected.size());
        for (std::size_t i = 0; i < layout.size(); ++i) {
            const TPartitionInfo& p = layout[i];
            // The tool counts sectors and the layout counts bytes: start 2048 becomes offset
            // 1048576.
            EXPECT_EQ(p.StartingOffset, static_cast<int64_t>(expected[i].Start * 512));
            // Only the length is left out for a corrected dump; offsets, types and styles are
            // still compared.
            if (!corrected) {
                EXPECT_EQ(p.Length, static_cast<int64_t>(expected[i].Size * 512));
            }
            if (label == "gpt") {
                EXPECT_EQ(p.Style, psGPT);
                EXPECT_EQ(GuidToText(p.GPTType), expected[i].Type);
                EXPECT_EQ(p.Name, expected[i].Name);
            } else {
                EXPECT_EQ(p.Style, psMBR);
                // The MBR type is printed in hex without a prefix, so "83" has to be read with
                // base 16 and gives 131.
                EXPECT_EQ(p.Typ, std::stoi(expected[i].Type, nullptr, 16));
            }
        }
    }
}

TEST(StorageCorpus, GptWithLargeSectorsIsReadWithTheDiskSectorSize)
{
    REQUIRE_SHARED_FIXTURES();
    const std::string image = ReadFileBytes(SharedFixtures() + "/partition_tables/gptman-disk4.4Ksector.img");
    // fdisk -b 4096: partitions 6-49 and 50-93, "Linux filesystem".
    const TDiskLayout layout = ReadPartitionTable(ImageReader(image), 4096, image.size());
    ASSERT_EQ(layout.size(), 2u);
    EXPECT_EQ(layout[0].StartingOffset, 6 * 4096);
    // Both ends of a range belong to it: 49 - 6 + 1 = 44 sectors, and 93 - 50 + 1 = 44 for the
    // second.
    EXPECT_EQ(layout[0].Length, 44 * 4096);
    EXPECT_EQ(layout[1].StartingOffset, 50 * 4096);
    EXPECT_EQ(layout[1].Length, 44 * 4096);
    EXPECT_EQ(GuidToText(layout[1].GPTType), "0FC63DAF-8483-4772-8E79-3D69D8477DE4");
    EXPECT_EQ(layout[1].Number, 2u);
}
