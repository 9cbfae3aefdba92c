// The Summary page: its texts per area, and the page over recorded machines
// and real firmware tables.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <filesystem>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/pages/uPageSummary.h"
#include "app/uReport.h"
#include "engine/firmware/SmbiosTestSupport.h"
#include "engine/firmware/Zel_SMBIOS.h"

namespace {

// A size of 0 stands for an empty slot and a speed of 0 for one that is not known. The size is
// stored twice, in megabytes and in bytes, and the two have to agree.
TSMBIOS_MemoryDevice Module(uint32_t sizeMb, uint16_t speed)
{
    TSMBIOS_MemoryDevice d;
    d.Size = sizeMb;
    // Widened before the multiplication: 8192 MB is 8589934592 bytes, which in 32 bits would wrap
    // to 0.
    d.SizeB = uint64_t(sizeMb) * 1048576;
    d.Speed = speed;
    return d;
}

}  // namespace

// MemorySummary gets the total in bytes, the memory type and the modules. The size shown comes
// from the total, while the modules supply the speed, the highest among the fitted ones.
TEST(SummaryTexts, Memory)
{
    LoadShippedTranslations("en");
    // 16 GB with modules at 2400 and 3200 and an empty slot.
    EXPECT_EQ(MemorySummary(17179869184ull, "DDR4", {Module(8192, 2400), Module(8192, 3200), Module(0, 0)}),
              "16 GB DDR4 @ 3200 MHz");
    // An empty slot's speed does not count, nor does a type of blanks.
    EXPECT_EQ(MemorySummary(17179869184ull, "  ", {Module(16384, 2133), Module(0, 4800)}), "16 GB @ 2133 MHz");
    // The type is trimmed, and without a known speed the "@" part is dropped instead of showing 0
    // MHz.
    EXPECT_EQ(MemorySummary(8589934592ull, " DDR3 ", {Module(8192, 0)}), "8 GB DDR3");
    EXPECT_EQ(MemorySummary(0, "", {}), "0 B");
    LoadShippedTranslations("de");
    EXPECT_EQ(MemorySummary(17179869184ull, "DDR4", {Module(8192, 3200)}), "16 GB DDR4 @ 3200 MHz");
    // The loaded language outlasts the test, so English is put back for whatever runs next in the
    // same process.
    LoadShippedTranslations("en");
}

// The monitor's line comes first and the adapter's second, joined by a line break only when both
// have text.
TEST(SummaryTexts, Display)
{
    const TSummaryMonitor dell{"  DELL U2415 ", "Generic PnP Monitor", 0, 0, 1920, 1200};
    // The four numbers are edges, not a position and a size: a second screen from 1920 to 3840 is
    // 3840 - 1920 = 1920 wide. With the first name empty, the second one is used, trimmed.
    const TSummaryMonitor noEdid{"", " Generic PnP Monitor ", 1920, 0, 3840, 2160};
    // Edges that enclose nothing leave the name without a size in brackets.
    const TSummaryMonitor noBounds{"DELL U2415", "", 0, 0, 0, 0};
    // A size alone is not shown: with both names empty the monitor's line goes away entirely.
    const TSummaryMonitor nameless{"", "", 0, 0, 1920, 1080};
    struct Row {
        // With 0 adapters the adapter's name is ignored even if given; with 2 there is still only
        // one name to show.
        int adapters;
        const char* adapter;
        // Null means no monitor. The rows point at the constants above, which therefore have to
        // outlive them.
        const TSummaryMonitor* monitor;
        const char* expected;
    };
    const Row rows[] = {
        {1, " Intel UHD Graphics 630 ", nullptr, "Intel UHD Graphics 630"},
        {1, "Intel UHD Graphics 630", &dell, "DELL U2415 (1920 x 1200)\r\nIntel UHD Graphics 630"},
        {2, "AMD Radeon RX 6600", &noEdid, "Generic PnP Monitor (1920 x 2160)\r\nAMD Radeon RX 6600"},
        {0, "ignored without adapters", &dell, "DELL U2415 (1920 x 1200)"},
        {1, "Intel UHD Graphics 630", &noBounds, "DELL U2415\r\nIntel UHD Graphics 630"},
        {1, "Intel UHD Graphics 630", &nameless, "Intel UHD Graphics 630"},
        {0, "", nullptr, ""},
        {1, "  ", nullptr, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(DisplaySummary(row.adapters, row.adapter, row.monitor).toStdString(), row.expected)
            << row.adapter;
}

TEST(SummaryTexts, DiskAndAudio)
{
    LoadShippedTranslations("en");
    // Sizes count in powers of 1024: 1000204886016 / 1073741824 is 931.51.
    EXPECT_EQ(FormatDiskSummary("Samsung SSD 970 EVO Plus 1TB", 1000204886016ull),
              "931.51 GB Samsung SSD 970 EVO Plus 1TB (SSD)");
    // An unknown size of 0 is left out. The model is not trimmed, so its trailing blank gives two
    // spaces before the bracket.
    EXPECT_EQ(FormatDiskSummary("WDC WD40EFRX-68N32N0 ", 0), "WDC WD40EFRX-68N32N0  (HDD)");

    // The speakers' entry wins over HDMI outputs in either order, and its text inside the outer
    // brackets is shown. The sound card's name serves only when the outputs give nothing, and
    // blanks count as nothing in both.
    struct Row {
        std::vector<std::string> waveOut;
        const char* soundCard;
        const char* expected;
    };
    const Row rows[] = {
        {{"HDMI 0 (HDA NVidia)", "Speakers (Realtek(R) Audio)"}, "", "Realtek High Definition Audio"},
        {{"  ", "Speakers (USB Audio Device)", "HDMI 0"}, "Realtek ALC892", "USB Audio Device"},
        {{}, " HDA Intel PCH ", "HDA Intel PCH"},
        {{" "}, " ", "Unknown"},
        {{}, "", "Unknown"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AudioSummary(row.waveOut, row.soundCard).toStdString(), row.expected) << row.expected;
    // The fallback word is translated text, so it has to change with the language.
    LoadShippedTranslations("fr");
    EXPECT_EQ(AudioSummary({}, ""), "Inconnu");
    LoadShippedTranslations("en");
}

TEST(SummaryPage, RecordedVirtualMachine)
{
    LoadShippedTranslations("en");
    TTestWindow f(RecordedMachine());
    // The lines compared below belong to the summary, so the test ends at once if the window opens
    // on another page.
    ASSERT_EQ(f->CurrentPageIndex(), piSummary);
    EXPECT_EQ(f->PageTitle(), "Summary");
    // Each entry is a group's title followed by its name=value pairs. The vectors are compared
    // whole, so a missing, extra or reordered group fails too.
    const std::vector<std::string> expected = {
        "Operating System: Name=Debian GNU/Linux 12 (bookworm) x64",
        "CPU: Processor=EPYC; Frequency=2450 MHz; Cores=15; Threads=15",
        // No firmware table in this guest: the memory the system counts.
        "RAM: Memory=24 GB",
        "Motherboard: Mainboard=Unknown; BIOS=Unknown",
        "Graphics: Status=No display adapters detected",
        "Storage: Disk 1=256 GB VirtIO block device (HDD)",
        "Audio: Device=Unknown",
        // The interface the default route leaves through, not the list's
        // first (ifb0).
        "Network: Adapter=eth0",
    };
    EXPECT_EQ(PageLines(*f), expected);
}

// Two cards and one screen: the first screen over the first card.
TEST(SummaryPage, RecordedDesktopWithTwoCards)
{
    LoadShippedTranslations("en");
    TTestWindow f(RecordedMachine("desktop-amd-intel-gpu"));
    const auto lines = PageLines(*f);
    // Guards the index below; the graphics group is fifth, after system, CPU, RAM and motherboard.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[4], "Graphics: Display=DELL U2720Q (3840 x 2160)\r\nNavi 21 [Radeon RX 6800/6800 XT / 6900 XT]");
}

// Without a recorded machine there is next to nothing to read, yet every group still appears, with
// a status or the word for unknown. Running in German also shows that titles, names and fallbacks
// are all translated.
TEST(SummaryPage, EmptyMachineSkipsWhatIsMissing)
{
    LoadShippedTranslations("de");
    TTestWindow f;
    const std::vector<std::string> expected = {
        "Betriebssystem: Name=Linux",
        // No processor facts but the counts the system gives; what nothing
        // tells is unknown rather than empty or none.
        "CPU: Prozessor=Unbekannt; Kerne=1; Threads=1",
        "Arbeitsspeicher: Speicher=Unbekannt",
        "Mainboard: Mainboard=Unbekannt; BIOS=Unbekannt",
        "Grafik: Status=Keine Grafikadapter erkannt",
        "Datenträger: Status=Keine Datenträger erkannt",
        "Audio: Gerät=Unbekannt",
        "Netzwerk: Status=Keine Adapter erkannt",
    };
    EXPECT_EQ(PageLines(*f), expected);
    LoadShippedTranslations("en");
}

// The memory line of every real table in the corpus against what dmidecode
// read from the same table.
TEST(SummaryPage, MemoryAgreesWithDmidecode)
{
    REQUIRE_SHARED_FIXTURES();
    LoadShippedTranslations("en");
    const QString dir = QString::fromStdString(SharedFixtures()) + "/smbios";
    // Counts the tables really compared, since each skipped pair would otherwise let the test pass
    // having checked nothing.
    int compared = 0;
    for (const QString& name : QDir(dir).entryList({"*.dmidecode.txt"})) {
        // Pairs x.dmidecode.txt with x.bin. The name is copied first because replace changes the
        // string in place.
        const QString bin = dir + "/" + QString(name).replace(".dmidecode.txt", ".bin");
        QFile text(dir + "/" + name);
        if (!QFile::exists(bin) || !text.open(QIODevice::ReadOnly))
            continue;
        // The fitted modules: their sizes, the first one's type, the fastest configured speed.
        uint64_t total = 0;
        QString type;
        int fastest = 0;
        bool sizeUnknown = false;
        // Each block holds one structure of the table. Matching the title as a full line keeps out
        // titles that merely begin with the same words, such as Memory Device Mapped Address.
        for (const QString& block : QString::fromUtf8(text.readAll()).split("\nHandle ")) {
            if (!block.contains("\nMemory Device\n"))
                continue;
            // Returns the trimmed value of one tab-indented line, or an empty text if there is
            // none. The line break and tab before the key keep "Size" from matching inside a
            // longer key such as "Volatile Size".
            const auto field = [&block](const char* key) {
                const auto m = QRegularExpression(QString("\n\\t%1: ([^\n]*)").arg(key)).match(block);
                return m.hasMatch() ? m.captured(1).trimmed() : QString();
            };
            const auto size = QRegularExpression("^(\\d+) (kB|MB|GB|TB)$").match(field("Size"));
            // One module of unknown size makes the sum unreliable, so the whole table is left out
            // after the loop.
            if (field("Size") == "Unknown")
                sizeUnknown = true;
            // Empty slots carry words instead of a number and end here, before their type or speed
            // can count.
            if (!size.hasMatch())
                continue;
            // The position in the string halved gives kB 0, MB 1, GB 2 and TB 3. For "8 GB" the
            // shift is 10 * (2 + 1) = 30, and 8 << 30 is 8589934592 bytes.
            const uint64_t unit = QString("kBMBGBTB").indexOf(size.captured(2)) / 2;
            total += size.captured(1).toULongLong() << (10 * (unit + 1));
            if (type.isEmpty())
                type = field("Type");
            // Older dmidecode releases print this value under the second key.
            QString speed = field("Configured Memory Speed");
            if (speed.isEmpty())
                speed = field("Configured Clock Speed");
            // Takes the number before the unit; a word such as "Unknown" converts to 0 and so
            // never becomes the fastest.
            fastest = std::max(fastest, speed.section(' ', 0, 0).toInt());
        }
        if (sizeUnknown)
            continue;  // dmidecode and the firmware disagree on what an unknown size is
        const std::string root = MakeTempDir("summary-memory");
        WriteKernelTables(bin.toStdString(), root);
        {
            // The inner block destroys the window before its root directory is deleted below.
            TTestWindow f(root);
            // The program keeps the firmware's own spelling of this one type.
            if (type == "DDR2 FB-DIMM")
                type = "DDR 2FB-DIMM";
            const QString expected = "RAM: Memory=" + FormatBytes(static_cast<int64_t>(total)) +
                                     (type.isEmpty() ? "" : " " + type) +
                                     (fastest > 0 ? QString(" @ %1 MHz").arg(fastest) : QString());
            const auto lines = PageLines(*f);
            // A page with too few lines compares as an empty text, which fails with the table's
            // name rather than reading past the end.
            EXPECT_EQ(lines.size() > 2 ? lines[2] : std::string(), expected.toStdString()) << name.toStdString();
            ++compared;
        }
        std::filesystem::remove_all(root);
    }
    EXPECT_GT(compared, 5);
}
