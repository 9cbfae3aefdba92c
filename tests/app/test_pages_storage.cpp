// The Storage and Optical Drives pages on a built machine, and their texts.

#include <gtest/gtest.h>

#include <filesystem>

#include "AppTestSupport.h"
#include "TestSupport.h"
#include "app/pages/uPageStorage.h"
#include "app/uFormat.h"
#include "app/uReport.h"
#include "app/uWidgets.h"
#include "platform/StorageTestMachine.h"

namespace fs = std::filesystem;

namespace {

// Compares the Storage and Optical Drives pages, line by line and cell by cell, with what a built
// machine tree should give, and checks the text functions behind them. TMachine owns that tree; a
// test may change its files before it opens a window, and clicks a section button to get the page.
// PageLines gives the groups and their rows, while the grids are found as child widgets and turned
// into one text per row by GridRows, the header first and the cells joined by a bar. The expected
// texts depend on the loaded language, so a test that loads German loads English again at its end.
std::vector<std::string> GridRows(TStringGrid* grid)
{
    std::vector<std::string> rows;
    for (int r = 0; r < grid->RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < grid->ColCount(); ++c)
            cells << grid->Cell(c, r);
        rows.push_back(cells.join("|").toStdString());
    }
    return rows;
}

// Builds the machine's tree and removes it again. The tests declare it before the window, so the
// window is destroyed first and does not outlive its files.
struct TMachine {
    TMachine() : root(BuildStorageMachine()) {}
    ~TMachine() { fs::remove_all(root); }
    std::string root;
};

}  // namespace

TEST(StoragePage, DrivesPartitionsHealthAndVolumes)
{
    LoadShippedTranslations("en");
    TMachine m;
    TTestWindow f(m.root);
    f->SectionButton(piStorage)->click();
    EXPECT_EQ(f->PageTitle(), "Storage");
    const auto lines = PageLines(*f);
    // The whole page is compared, so an extra group or a changed order fails as well. The
    // percentages come from the exact byte counts: the rounded 0.12 of 0.5 GB would give 24 %, not
    // 23.55 %.
    const std::vector<std::string> expected = {
        "Samsung SSD 980 PRO 1TB: Size=931.51 GB; Type=SSD; Partitions=Not reported",
        "Health: S.M.A.R.T.=Supported and active; Overall assessment=Good; Temperature=40 °C; Power-on hours=100; "
        "Power cycles=77; Percentage used=3 %; Data written=0 GB",
        // The model does not say SSD; the drive does.
        "WDC WDS500G2B0A-00SM50: Size=465.76 GB; Type=SSD",
        "Partitions: ",
        "Health: S.M.A.R.T.=Reading the drive's health needs administrator rights",
        "Logical drives: ",
        "/boot/efi: File system=vfat; Capacity=0.5 GB; Free=0.38 GB; Used=0.12 GB; Used %=23.55 %",
        "/home/my files (my home): File system=ext4; Capacity=465.26 GB; Free=209.81 GB; Used=255.45 GB; Used %=54.91 %",
    };
    EXPECT_EQ(lines, expected);

    const auto grids = f->PageContent()->findChildren<TStringGrid*>();
    // One grid for two disks: the first disk reports no partitions, and its health comes as rows.
    ASSERT_EQ(grids.size(), 1);
    // Size is the partition's own, File system, Used and Free are those of the volume mounted from
    // it. A type GUID without a known name is shown as it is, in braces.
    EXPECT_EQ(GridRows(grids[0]),
              (std::vector<std::string> {"Partition|Drive|Type|File system|Size|Used|Free",
                                         "1|/boot/efi|EFI system partition|vfat|512 MB|0.12 GB|0.38 GB",
                                         // The volume on the volume group's member partition.
                                         "2|/home/my files|{0FC63DAF-8483-4772-8E79-3D69D8477DE4}|ext4|465 GB|"
                                         "255.45 GB|209.81 GB"}));
}

TEST(StoragePage, GermanTextsAndTheAttributeGrid)
{
    // The machine again, with S.M.A.R.T. sectors the drive gave as root: a
    // grid of the attributes, one of them at its threshold.
    TMachine m;
    // Both sectors hold entries of 12 bytes from offset 2 on. In the data an entry has the id at
    // 0, the current value at 3, the worst at 4 and the raw value from 5; in the thresholds it has
    // the id at 0 and the limit at 1. Entry 1 thus starts at byte 14, and the same entry number is
    // used in both sectors.
    std::string data(512, '\0'), thresholds(512, '\0');
    const auto put = [&](int entry, uint8_t id, uint8_t value, uint8_t threshold, uint8_t raw) {
        data[2 + 12 * entry] = static_cast<char>(id);
        data[2 + 12 * entry + 3] = static_cast<char>(value);
        data[2 + 12 * entry + 4] = static_cast<char>(value);
        data[2 + 12 * entry + 5] = static_cast<char>(raw);
        thresholds[2 + 12 * entry] = static_cast<char>(id);
        thresholds[2 + 12 * entry + 1] = static_cast<char>(threshold);
    };
    // 10 against a threshold of 10 already counts as failed. The other two have threshold 0, which
    // their values of 64 and 100 stay above, so the page reports one attribute.
    put(0, 5, 10, 10, 200);
    // The raw value of attribute 194 is the temperature on the page, 36 °C; its current value of
    // 64 is not.
    put(1, 194, 64, 0, 36);
    put(2, 0xE9, 100, 0, 1);
    std::string hex;
    // Each sector becomes a line of 1024 hexadecimal digits, high half first. The bytes are taken
    // as unsigned char, since a negative char, such as the raw value 200, would give an index
    // outside the digits.
    for (const std::string* b : {&data, &thresholds}) {
        hex += b == &data ? "sda.ata_smart_data=" : "\nsda.ata_smart_thresholds=";
        for (unsigned char c : *b)
            hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    }
    // Written before the window opens. Without these sectors the same disk only says that reading
    // its health needs administrator rights.
    WriteFileBytes(m.root + "/raw/storage_queries.txt", hex + "\n");
    LoadShippedTranslations("de");
    TTestWindow f(m.root);
    f->SectionButton(piStorage)->click();
    const auto lines = PageLines(*f);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[4], "Zustand: S.M.A.R.T.=Unterstützt und aktiv; "
                        "Gesamtbewertung=Fehlerhaft: 1 Attribute auf oder unter dem Schwellenwert; Temperatur=36 °C");
    const auto grids = f->PageContent()->findChildren<TStringGrid*>();
    // The partition grid comes first and the attribute grid second.
    ASSERT_EQ(grids.size(), 2);
    // Current and worst are equal because put writes one value to both. Ids are shown in decimal:
    // 0xE9 is 233.
    EXPECT_EQ(GridRows(grids[1]), (std::vector<std::string> {"ID|Attribut|Aktuell|Schlechtester|Schwellenwert|Rohwert",
                                                              "5|Neu zugewiesene Sektoren|10|10|10|200",
                                                              "194|Temperatur|64|64|0|36",
                                                              "233|Abnutzungsanzeige|100|100|0|1"}));
    LoadShippedTranslations("en");
}

TEST(OpticalDrivesPage, DriveRowsAndCapabilities)
{
    LoadShippedTranslations("en");
    TMachine m;
    TTestWindow f(m.root);
    f->SectionButton(piOpticalDrive)->click();
    EXPECT_EQ(PageLines(*f), (std::vector<std::string> {
                                 "HL-DT-ST DVDRAM GH24NSD1: Device number=2; Serial number=K8Q0; Revision=LG00; "
                                 "Model=HL-DT-ST DVDRAM GH24NSD1; Bus Type=SCSI; Device Type=DVD; "
                                 "Media Type=Optical disk - DVD; Read Caps=CD-R,CD-RW,DVD-ROM; "
                                 "Write Caps=CD-R,CD-RW,DVD-R,DVD-RAM; SCSI adapter=1; Bus=0; Target device=0; "
                                 "Logical unit number=0; S.M.A.R.T.=NOT supported"}));
    TTestWindow empty;
    empty->SectionButton(piOpticalDrive)->click();
    // Here the message is the row's caption and the value is empty, which is why the line ends in
    // an equals sign.
    EXPECT_EQ(PageLines(*empty), std::vector<std::string> {"Information: None detected="});
    // The Storage page of a machine without disks says so in each part.
    empty->SectionButton(piStorage)->click();
    EXPECT_EQ(PageLines(*empty), (std::vector<std::string> {"Storage: Status=No disks detected",
                                                            "Logical drives: Status=None found"}));
}

// A report is one moment: a window that only writes reports builds its
// Optical Drives page from the block devices its refresh read, where a
// window's page made later scans again.
TEST(OpticalDrivesPage, AReportKeepsTheRefreshsDrives)
{
    LoadShippedTranslations("en");
    for (const bool reportOnly : {true, false}) {
        // A new machine for each pass, because the pass removes the drive from it.
        TMachine m;
        TTestWindow f(m.root, 96, false, [reportOnly](TMainOptions& o) { o.reportOnly = reportOnly; });
        // The removal must fall between the window's refresh and the report: earlier, neither
        // window would know the drive; later, both would list it.
        fs::remove_all(m.root + "/sys/block/sr0");
        const QString report = QString::fromUtf8(f->BuildReport(rfTxt));
        EXPECT_EQ(report.contains("HL-DT-ST DVDRAM GH24NSD1"), reportOnly) << "report-only " << reportOnly;
        EXPECT_EQ(report.contains("None detected"), !reportOnly) << "report-only " << reportOnly;
    }
}

TEST(StoragePage, ManyPartitionsCapTheGridHeight)
{
    LoadShippedTranslations("en");
    const std::string root = MakeTempDir("twenty-partitions");
    // Sizes in sysfs count sectors of 512 bytes: 41943040 of them are 20 GB, and the 2048 of each
    // partition are 1 MB.
    WriteFileBytes(root + "/sys/block/sdb/size", "41943040\n");
    WriteFileBytes(root + "/sys/block/sdb/dev", "8:16\n");
    WriteFileBytes(root + "/sys/block/sdb/device/model", "ST2000DM008-2FR102\n");
    WriteFileBytes(root + "/run/udev/data/b8:16", "E:ID_PART_TABLE_TYPE=dos\n");
    for (int i = 1; i <= 20; ++i) {
        const std::string p = root + "/sys/block/sdb/sdb" + std::to_string(i);
        WriteFileBytes(p + "/partition", std::to_string(i) + "\n");
        WriteFileBytes(p + "/start", std::to_string(i * 2048) + "\n");
        WriteFileBytes(p + "/size", "2048\n");
        // The device number links a partition to its udev record: partition 7 is 8:23 and finds
        // its type in the file b8:23.
        WriteFileBytes(p + "/dev", "8:" + std::to_string(16 + i) + "\n");
        WriteFileBytes(root + "/run/udev/data/b8:" + std::to_string(16 + i),
                       "E:ID_PART_ENTRY_SCHEME=dos\nE:ID_PART_ENTRY_TYPE=0x" + std::string(i == 7 ? "42" : "83") + "\n");
    }
    TTestWindow f(root);
    f->SectionButton(piStorage)->click();
    const auto grids = f->PageContent()->findChildren<TStringGrid*>();
    ASSERT_EQ(grids.size(), 1);
    // Twenty partitions and the header row.
    EXPECT_EQ(grids[0]->RowCount(), 21);
    // The height stops at twelve rows and 4 pixels, although the grid has 21 rows.
    EXPECT_EQ(grids[0]->height(), 12 * grids[0]->DefaultRowHeight() + 4);
    // Cell takes the column first. Row 0 is the header, so row 7 is partition 7, the one whose
    // type 0x42 has no name and is shown in hexadecimal after a dollar sign.
    EXPECT_EQ(grids[0]->Cell(2, 7).toStdString(), "$42");
    EXPECT_EQ(grids[0]->Cell(4, 20).toStdString(), "1 MB");
    // No rotation rate, a kernel flag of a real disk: rotating.
    EXPECT_EQ(PageLines(*f)[0], "ST2000DM008-2FR102: Size=20 GB; Type=HDD");
    fs::remove_all(root);
}

TEST(StoragePage, Texts)
{
    LoadShippedTranslations("en");
    const struct {
        uint64_t bytes;
        const char* text;
    } sizes[] = {
        {0, "0 B"},           {1024, "1024 B"},          {1025, "1 KB"},
        {1536, "2 KB"},       {2560, "2 KB"},            {(1 << 20) - 1, "1024 KB"},
        {1 << 20, "1 MB"},    {(1ull << 30) - 1, "1024 MB"}, {5ull << 29, "2 GB"},
        {7ull << 29, "4 GB"}, {1000204886016ull, "932 GB"},
    };
    for (const auto& s : sizes)
        EXPECT_EQ(SizeText(s.bytes).toStdString(), s.text) << s.bytes;

    // One record is changed step by step, so earlier fields stay set. For GPT a name, trimmed,
    // goes before the type GUID, and without either there is a general text. For MBR the type byte
    // decides, and the name still set from above is ignored.
    TPartitionInfo p;
    p.Style = psGPT;
    EXPECT_EQ(PartitionTypeText(p).toStdString(), "GPT partition");
    p.GPTType = *GuidFromText("0FC63DAF-8483-4772-8E79-3D69D8477DE4");
    EXPECT_EQ(PartitionTypeText(p).toStdString(), "{0FC63DAF-8483-4772-8E79-3D69D8477DE4}");
    p.GPTType = *GuidFromText("c12a7328-f81f-11d2-ba4b-00a0c93ec93b");
    EXPECT_EQ(PartitionTypeText(p).toStdString(), "EFI System");
    p.Name = "  boot  ";
    EXPECT_EQ(PartitionTypeText(p).toStdString(), "boot");
    p.Style = psMBR;
    p.Typ = 0x42;
    EXPECT_EQ(PartitionTypeText(p).toStdString(), "$42");
    p.Typ = 0x07;
    EXPECT_EQ(PartitionTypeText(p).toStdString(), "NTFS/exFAT");

    EXPECT_EQ(BusTypeName(0).toStdString(), "Unknown");
    EXPECT_EQ(BusTypeName(17).toStdString(), "NVMe");
    // A bus number past the known names shows itself, while an unknown device type below gives an
    // empty text.
    EXPECT_EQ(BusTypeName(18).toStdString(), "18");
    EXPECT_EQ(DeviceTypeName(7, true).toStdString(), "Solid State Drive");
    EXPECT_EQ(DeviceTypeName(99, false).toStdString(), "");
    // Without an answer from the drive the model name decides, in either case of letters. The
    // drive's answer goes before the name: with false, a model that says SSD is still an HDD.
    EXPECT_EQ(GetDiskKind("intel ssdpeknw010t8 nvme", std::nullopt).toStdString(), "SSD");
    EXPECT_EQ(GetDiskKind("Samsung SSD 870", false).toStdString(), "HDD");
    EXPECT_EQ(GetDiskKind("WDC WDS500G2B0A", true).toStdString(), "SSD");
    // The disk number sits above the low 48 bits of the offset. The top digits 1234 are cut off
    // first, so that they cannot run into the disk number.
    EXPECT_EQ(VolumeKey(1, 0x1234567890ABCDEFll), (1ull << 48) ^ 0x567890ABCDEFull);
}
