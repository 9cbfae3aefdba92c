// The Storage page: physical drives with their partitions and health, then
// the mounted file systems with their usage.

#include "app/pages/uPageStorage.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <map>

#include "app/uMain.h"
#include "app/uTranslate.h"
#include "engine/core/TextUtils.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/storage/Zel_Storage.h"

// Shows disks, partitions, drive health and mounted volumes, and turns the codes in these records
// into text. BuildStoragePage first collects the fixed volumes under a key of disk number and
// start offset, so that a partition can be matched to its mount point. It then walks the physical
// disks other than optical drives, with their partitions and health, and ends with the logical
// drives. Volume details are fetched on demand and kept in a map that both parts share. The height
// of a grid has to be added to FCurRowsTop by hand before later rows are placed.
QString SizeText(uint64_t bytes)
{
    const auto rounded = [](double v) { return QString::number(RoundHalfEven(v)); };
    if (bytes == 0)
        return "0 B";
    // Units are powers of two and the largest that fits wins, with GB as the top: 500107862016
    // bytes divide to 465.76 and read "466 GB", and a 2 TB drive still reads in GB.
    if (bytes >= (1ull << 30))
        return rounded(static_cast<double>(bytes) / double(1ull << 30)) + " GB";
    if (bytes >= (1ull << 20))
        return rounded(static_cast<double>(bytes) / double(1ull << 20)) + " MB";
    if (bytes > 1024)
        return rounded(static_cast<double>(bytes) / 1024.0) + " KB";
    return QString::number(bytes) + " B";
}

QString GptTypeName(const TGuid& type)
{
    struct TName {
        const char* Guid;
        const char* Name;
    };
    static constexpr TName kNames[] = {
        {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", N_("EFI System")},
        {"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", N_("Microsoft Reserved (MSR)")},
        {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", N_("Basic data")},
        {"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", N_("Windows Recovery")},
        {"5808C8AA-7E8F-42E0-85D2-E1E90434CFB3", N_("LDM metadata")},
        {"AF9B60A0-1431-4F62-BC68-3311714A69AD", N_("LDM data")},
        {"E75CAF8F-F680-4CEE-AFA3-B001E56EFC2D", N_("Storage Spaces")},
    };
    const std::string text = GuidToText(type);
    // The compare is exact, so a new entry must be spelled as GuidToText spells it, without
    // braces. A type not listed is shown as its GUID in braces.
    for (const TName& n : kNames)
        if (text == n.Guid)
            return TranslateQ(n.Name);
    return "{" + QString::fromStdString(text) + "}";
}

QString MbrTypeName(uint8_t type)
{
    struct TName {
        uint8_t Type;
        const char* Name;
        bool Translated;
    };
    static constexpr TName kNames[] = {
        {0x00, N_("Unused"), true},
        {0x01, "FAT12", false},
        {0x04, "FAT16", false},
        {0x05, N_("Extended"), true},
        {0x06, "FAT16 (big)", false},
        {0x07, "NTFS/exFAT", false},
        {0x0B, "FAT32", false},
        {0x0C, "FAT32 (LBA)", false},
        {0x0E, "FAT16 (LBA)", false},
        {0x0F, N_("Extended (LBA)"), true},
        {0x11, N_("Hidden FAT12"), true},
        {0x14, N_("Hidden FAT16"), true},
        {0x16, N_("Hidden FAT16 (big)"), true},
        {0x17, N_("Hidden NTFS"), true},
        {0x1B, N_("Hidden FAT32"), true},
        {0x1C, N_("Hidden FAT32 (LBA)"), true},
        {0x1E, N_("Hidden FAT16 (LBA)"), true},
        {0x27, N_("Windows Recovery (MBR)"), true},
        {0x82, "Linux swap", false},
        {0x83, "Linux filesystem", false},
        {0x8E, "Linux LVM", false},
        {0xA5, "FreeBSD", false},
        {0xA6, "OpenBSD", false},
        {0xA8, "macOS", false},
        {0xAB, "macOS boot", false},
        {0xAF, "macOS HFS/HFS+", false},
        {0xEE, "GPT Protective", false},
        {0xEF, "EFI System (MBR)", false},
    };
    // Translated tells whether the name goes through the translation or stands as it is. A type
    // not in the table reads as "$" and two hex digits, so 0x42 gives "$42".
    for (const TName& n : kNames)
        if (n.Type == type)
            return n.Translated ? TranslateQ(n.Name) : QString(n.Name);
    return "$" + QString("%1").arg(type, 2, 16, QChar('0')).toUpper();
}

QString PartitionTypeText(const TPartitionInfo& p)
{
    // On a GPT disk the partition's own name goes before its type, and a null type has no GUID
    // worth showing. What is neither GPT nor RAW is read as an MBR type byte.
    if (p.Style == psGPT) {
        const QString name = QString::fromStdString(Trim(p.Name));
        if (!name.isEmpty())
            return name;
        if (p.GPTType.IsNull())
            return TranslateQ("GPT partition");
        return GptTypeName(p.GPTType);
    }
    // A partition the system lists without its table's kind.
    if (p.Style == psRAW)
        return TranslateQ("Unknown");
    return MbrTypeName(p.Typ);
}

QString BusTypeName(uint32_t code)
{
    // The code is the index, so the order of the names must not change and a new one goes at the
    // end: 7 is USB, 17 is NVMe, and 18 falls through to the bare number.
    static const char* const kNames[] = {
        "Unknown", "SCSI", "ATAPI", "ATA", "IEEE 1394", "SSA", "Fibre", "USB", "RAID", "iSCSI",
        "SAS", "SATA", "SD", "MMC", "Virtual", "FileBackedVirtual", "Spaces", "NVMe",
    };
    if (code == 0)
        return TranslateQ("Unknown");
    if (code < std::size(kNames))
        return kNames[code];
    return QString::number(code);
}

QString DeviceTypeName(uint32_t type, bool ssd)
{
    switch (type) {
    case kDeviceTypeCdrom: return "CD-ROM";
    case kDeviceTypeDisk: return ssd ? TranslateQ("Solid State Drive") : TranslateQ("Drive");
    case kDeviceTypeTape: return TranslateQ("Tape");
    case kDeviceTypeMassStorage: return TranslateQ("Mass Storage");
    case kDeviceTypeDvd: return "DVD";
    default: return {};
    }
}

QString ReadCapsText(const TDeviceInfo& d)
{
    // Each capability brings its own comma, so the last one is cut at the end; on an empty text
    // chop does nothing. CD-R and DVD-ROM give "CD-R,DVD-ROM".
    QString s;
    if (d.Read_CDR)
        s += "CD-R,";
    if (d.Read_CDRW)
        s += "CD-RW,";
    if (d.Read_DVDROM)
        s += "DVD-ROM,";
    if (d.Read_DVDR)
        s += "DVD-R,";
    if (d.Read_DVDRAM)
        s += "DVD-RAM,";
    s.chop(1);
    return s;
}

QString WriteCapsText(const TDeviceInfo& d)
{
    QString s;
    if (d.Write_CDR)
        s += "CD-R,";
    if (d.Write_CDRW)
        s += "CD-RW,";
    if (d.Write_DVDR)
        s += "DVD-R,";
    if (d.Write_DVDRAM)
        s += "DVD-RAM,";
    s.chop(1);
    return s;
}

QString SmartStateText(const TDeviceInfo& d)
{
    if (d.SMARTSupport && d.SMARTActive)
        return TranslateQ("Supported and active");
    if (d.SMARTSupport)
        return TranslateQ("Supported and NOT active");
    return TranslateQ("NOT supported");
}

// The disk number fills the upper 16 bits and the start offset the lower 48: disk 1 at offset
// 1048576 gives 0x0001000000100000. Keys stay distinct for disk numbers below 65536 and offsets
// below 2^48. Volumes and partitions must both build their key here or they will not match.
uint64_t VolumeKey(uint32_t disk, int64_t startingOffset)
{
    return (uint64_t(disk) << 48) ^ (static_cast<uint64_t>(startingOffset) & 0xFFFFFFFFFFFFull);
}

namespace {

QString Number(uint64_t v) { return QLocale().toString(static_cast<qulonglong>(v)); }

// Attribute raw values as the drive means them: temperatures in the low byte.
QString RawText(const TSmartAttribute& a)
{
    // Further readings can be packed above the low byte: a raw value of 0x002D00140021 is cut to
    // 0x21 and shown as 33.
    if (a.Id == 190 || a.Id == 194)
        return QString::number(a.Raw & 0xFF);
    return QString::number(a.Raw);
}

}  // namespace

void TfrmMain::BuildStoragePage()
{
    TTorvik_Storage& S = SI->Storage();

    // Volume table: mounted file systems of fixed disks, by disk and offset.
    std::vector<uint64_t> keys;
    std::vector<std::string> signs;
    for (int j = 0; j < S.LogicalCount(); ++j) {
        const TDeviceInfo l = S.GetLogInfo(j);
        if (l.MediaType != dtFixed || l.DiskExtents.empty())
            continue;
        keys.push_back(VolumeKey(l.DiskExtents[0].DiskNumber, l.DiskExtents[0].StartingOffset));
        signs.push_back(l.MountPoint);
    }
    const auto signAt = [&](uint32_t disk, int64_t offset) -> std::string {
        // A negative offset would be masked to 48 bits and could pass for a real key, so it is
        // turned away first.
        if (offset < 0)
            return {};
        const uint64_t key = VolumeKey(disk, offset);
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key)
                return signs[i];
        return {};
    };
    std::map<std::string, TDiskInfo> infos;
    // Asks for the details of a mount point once and hands out a reference into the map. That
    // reference outlives later insertions because std::map never moves its elements.
    const auto infoOf = [&](const std::string& sign) -> const TDiskInfo& {
        auto it = infos.find(sign);
        if (it == infos.end())
            it = infos.emplace(sign, S.GetDiskInfo(sign)).first;
        return it->second;
    };

    bool anyDisk = false;
    for (int i = 0; i < S.PhysicalCount(); ++i)
        anyDisk |= S.GetPhysInfo(i).Kind != dikCDROM;
    if (!anyDisk) {
        AddGroup(TranslateQ("Storage"), true);
        AddRow(TranslateQ("Status"), TranslateQ("No disks detected"));
    }
    for (int i = 0; i < S.PhysicalCount(); ++i) {
        const TDeviceInfo d = S.GetPhysInfo(i);
        if (d.Kind == dikCDROM)
            continue;
        AddGroup(QString::fromStdString(d.Model), true);
        if (d.Size != 0)
            AddRow(TranslateQ("Size"), FormatGB(d.Size));
        AddRow(TranslateQ("Type"), GetDiskKind(QString::fromStdString(d.Model), DriveSaysSolidState(d)));

        // A disk formatted as a whole (common for virtual disks) has no
        // partition table; that is no failure to read one.
        const bool wholeDisk = d.Layout.empty() && std::any_of(keys.begin(), keys.end(), [&](uint64_t key) {
                                   return key == VolumeKey(static_cast<uint32_t>(i), 0);
                               });
        if (wholeDisk) {
            AddRow(TranslateQ("Partitions"), TranslateQ("None, the whole disk holds a file system"));
        } else if (d.Layout.empty()) {
            AddRow(TranslateQ("Partitions"), TranslateQ("Not reported"));
        } else {
            const int n = static_cast<int>(d.Layout.size());
            AddGroup(TranslateQ("Partitions"), false);
            TGridCells* grid = AddGrid(n + 1,
                                        {TranslateQ("Partition"), TranslateQ("Drive"), TranslateQ("Type"),
                                         TranslateQ("File system"), TranslateQ("Size"), TranslateQ("Used"),
                                         TranslateQ("Free")},
                                        {70, 110, 170, 90, 110, 110, 110});  // mount points need more room than letters
            grid->SetDefaultRowHeight(Scale(18));
            for (int k = 0; k < n; ++k) {
                const TPartitionInfo& p = d.Layout[k];
                const std::string sign = signAt(static_cast<uint32_t>(i), p.StartingOffset);
                // Row 0 holds the captions, so partition k goes in row k + 1; the same count
                // replaces a partition number of 0.
                grid->SetCell(0, k + 1, QString::number(p.Number ? p.Number : static_cast<uint32_t>(k + 1)));
                grid->SetCell(1, k + 1, QString::fromStdString(sign));
                grid->SetCell(2, k + 1, PartitionTypeText(p));
                grid->SetCell(4, k + 1, SizeText(static_cast<uint64_t>(std::max<int64_t>(0, p.Length))));
                if (!sign.empty()) {
                    const TDiskInfo& info = infoOf(sign);
                    grid->SetCell(3, k + 1, QString::fromStdString(info.FileSystem));
                    grid->SetCell(5, k + 1, FormatGB(static_cast<uint64_t>(std::max<int64_t>(0, info.Capacity - info.FreeSpace))));
                    grid->SetCell(6, k + 1, FormatGB(static_cast<uint64_t>(std::max<int64_t>(0, info.FreeSpace))));
                }
            }
            // At most 12 rows are made visible, captions included. With a row height of 18, 3
            // partitions take 4 * 18 + 4 = 76 pixels and 20 take 12 * 18 + 4 = 220.
            const int height = std::min(n + 1, 12) * grid->DefaultRowHeight() + 4;
            // The top for later rows moves on even when ShownGrid returns null, so the layout does
            // not depend on the widget. Below, the group is only ever made taller, never shorter.
            FCurRowsTop += height + 6;
            if (TStringGrid* shown = ShownGrid(grid)) {
                shown->resize(shown->width(), height);
                if (FCurGroup->height() < FCurRowsTop + 6)
                    FCurGroup->resize(FCurGroup->width(), FCurRowsTop + 6);
            }
        }

        // Health, from what the drive queries already read.
        AddGroup(TranslateQ("Health"), false);
        if (d.SmartNeedsRights) {
            AddRow("S.M.A.R.T.", TranslateQ("Reading the drive's health needs administrator rights"));
            continue;
        }
        AddRow("S.M.A.R.T.", SmartStateText(d));
        if (d.SmartSource == ssNone)
            continue;
        QString verdict = TranslateQ("Good");
        const int failing = FailingSmartAttributes(d);
        // The order decides the single verdict: an NVMe critical warning goes before failing
        // attributes, and these before the drive's own failing flag. A warning value of 4 adds
        // "(0x04)".
        if (d.HasNvmeHealth && d.NvmeCriticalWarning)
            verdict = TranslateQ("Critical warning") + QString(" (0x%1)").arg(d.NvmeCriticalWarning, 2, 16, QChar('0'));
        else if (failing > 0)
            verdict = TranslateQ("Failing: %1 attributes at or below threshold").arg(failing);
        else if (d.SmartFailing)
            verdict = TranslateQ("Failing");
        AddRow(TranslateQ("Overall assessment"), verdict);
        if (d.Temperature != 0)
            AddRow(TranslateQ("Temperature"), QString::number(d.Temperature) + " °C");
        if (d.PowerOnHours != 0)
            AddRow(TranslateQ("Power-on hours"), Number(d.PowerOnHours));
        if (d.PowerCycles != 0)
            AddRow(TranslateQ("Power cycles"), Number(d.PowerCycles));
        if (d.HasNvmeHealth) {
            AddRow(TranslateQ("Percentage used"), QString::number(d.NvmePercentageUsed) + " %");
            // NVMe counts data units of 1000 blocks of 512 bytes, so 2000000 units are
            // 1024000000000 bytes.
            AddRow(TranslateQ("Data written"), FormatGB(d.NvmeDataUnitsWritten * 512000ull));
            continue;
        }
        const auto attrs = SmartAttributes(d);
        if (attrs.empty())
            continue;
        const int n = static_cast<int>(attrs.size());
        TGridCells* grid = AddGrid(n + 1,
                                    {TranslateQ("ID"), TranslateQ("Attribute"), TranslateQ("Current"),
                                     TranslateQ("Worst"), TranslateQ("Threshold"), TranslateQ("Raw")},
                                    {40, 220, 70, 70, 80, 130});
        grid->SetDefaultRowHeight(Scale(18));
        for (int k = 0; k < n; ++k) {
            const TSmartAttribute& a = attrs[k];
            const char* name = SmartAttributeName(a.Id);
            grid->SetCell(0, k + 1, QString::number(a.Id));
            grid->SetCell(1, k + 1, *name ? TranslateQ(name) : TranslateQ("Vendor specific"));
            grid->SetCell(2, k + 1, QString::number(a.Current));
            grid->SetCell(3, k + 1, QString::number(a.Worst));
            // A negative threshold stands for none and leaves the cell empty, while 0 is printed.
            grid->SetCell(4, k + 1, a.Threshold >= 0 ? QString::number(a.Threshold) : QString());
            grid->SetCell(5, k + 1, RawText(a));
        }
        const int height = (n + 1) * grid->DefaultRowHeight() + 4;
        FCurRowsTop += height + 6;
        if (TStringGrid* shown = ShownGrid(grid)) {
            shown->resize(shown->width(), height);
            if (FCurGroup->height() < FCurRowsTop + 6)
                FCurGroup->resize(FCurGroup->width(), FCurRowsTop + 6);
        }
    }

    AddGroup(TranslateQ("Logical drives"), true);
    if (S.LogicalCount() == 0)
        AddRow(TranslateQ("Status"), TranslateQ("None found"));
    for (int j = 0; j < S.LogicalCount(); ++j) {
        const TDeviceInfo l = S.GetLogInfo(j);
        // Mount points already looked up for a partition are answered from the map. This list also
        // takes in volumes that are not fixed, which the key table left out.
        const TDiskInfo& info = infoOf(l.MountPoint);
        // A mount point stands where a drive letter would; a label, when the
        // file system has one, follows in brackets.
        const QString mount = QString::fromStdString(l.MountPoint);
        AddGroup(info.VolumeLabel.empty() ? mount : QString("%1 (%2)").arg(mount, QString::fromStdString(info.VolumeLabel)),
                 false);
        AddRow(TranslateQ("File system"), QString::fromStdString(info.FileSystem));
        AddRow(TranslateQ("Capacity"), FormatGB(static_cast<uint64_t>(std::max<int64_t>(0, info.Capacity))));
        AddRow(TranslateQ("Free"), FormatGB(static_cast<uint64_t>(std::max<int64_t>(0, info.FreeSpace))));
        // Clamped to 0, since free space above the capacity would give a negative difference and,
        // once cast, a huge unsigned size.
        AddRow(TranslateQ("Used"), FormatGB(static_cast<uint64_t>(std::max<int64_t>(0, info.Capacity - info.FreeSpace))));
        // Guards the division: a volume with no capacity gets no percentage. With 400 GB in all
        // and 100 GB free, FormatPercent is given 75.
        if (info.Capacity > 0)
            AddRow(TranslateQ("Used %"),
                   FormatPercent(static_cast<double>(info.Capacity - info.FreeSpace) * 100.0 / static_cast<double>(info.Capacity)));
    }
}
