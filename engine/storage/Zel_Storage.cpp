/*
 * Builds the list of physical and optical drives and the list of mounted volumes, and links each
 * volume to the disk and partition it lies on where one can be found. RefreshData drives it all:
 * it takes one snapshot of block devices and mounts, fills a record per drive from several sources
 * in order of preference, then makes the volume records and matches them by number and extent. The
 * helpers before it turn sysfs attributes, udev properties, VPD pages and the disk service's
 * values into record fields. The lookup methods answer from the lists of the last refresh, so they
 * find nothing before it or after Clear. GetDiskInfo comes in two forms, one reading the system
 * afresh and one using the snapshot.
 */
#include "engine/storage/Zel_Storage.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "engine/core/TextUtils.h"

namespace {

using platform::BlockDevice;
using platform::BlockPartition;
using platform::DriveQuery;

// Marks a volume for which no physical drive was found. Physical records are numbered from 0 by
// their place in the list, so this value does not meet one of theirs.
constexpr uint32_t kNoNumber = 0xFFFFFFFF;

// A missing attribute and an empty one both come back as an empty string. Where the difference
// matters, as for "size" in RefreshData, the caller looks into the map itself.
std::string Attr(const BlockDevice& d, const char* name)
{
    const auto it = d.attributes.find(name);
    return it == d.attributes.end() ? std::string() : Trim(it->second);
}

// Unlike Attr this does not trim, so escaped udev text reaches its decoder unchanged.
std::string Prop(const std::map<std::string, std::string>& props, const char* name)
{
    const auto it = props.find(name);
    return it == props.end() ? std::string() : it->second;
}

// Base 0 lets the prefix decide, so "2048" reads as decimal and "0x83" as 131. Text with anything
// left over after the number gives 0, the same as empty text, so callers can't tell a bad value
// from a zero.
uint64_t ToU64(const std::string& s)
{
    if (s.empty())
        return 0;
    char* end = nullptr;
    const uint64_t v = std::strtoull(s.c_str(), &end, 0);
    return *end ? 0 : v;
}

// udev's "\x20" escapes of the *_ENC properties.
std::string DecodeUdevText(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Needs the backslash, the x and two hex digits within the string; an escape cut short at
        // the end is copied as it stands. "My\x20Disk" becomes "My Disk".
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            // Together with the loop's own step this passes all four characters of the escape.
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The encoded property goes first because it keeps characters, such as blanks, that the plain one
// may have replaced. The plain one serves only where the encoded one is missing or empty.
std::string UdevText(const std::map<std::string, std::string>& props, const char* plain, const char* encoded)
{
    const std::string enc = Prop(props, encoded);
    if (!enc.empty())
        return Trim(DecodeUdevText(enc));
    return Trim(Prop(props, plain));
}

bool StartsWithAny(const std::string& name, std::initializer_list<const char*> prefixes)
{
    for (const char* p : prefixes)
        if (StartsWith(name, p))
            return true;
    return false;
}

// Devices that are not drives of their own.
bool IsVirtualVolume(const std::string& name)
{
    return StartsWithAny(name, {"loop", "ram", "zram", "dm-", "md", "nbd", "drbd", "bcache", "fd"});
}

// mmcblk0boot0 and mmcblk0rpmb are hardware partitions of the card, not disks.
bool IsCardArea(const std::string& name)
{
    return StartsWith(name, "mmcblk") && (name.find("boot") != std::string::npos || name.find("rpmb") != std::string::npos);
}

// The NAA form "0x5000c500a1b2c3d4" as the three groups IDENTIFY gives.
std::string WwnGroups(const std::string& udev)
{
    std::string hex = LowerCase(udev);
    if (StartsWith(hex, "0x"))
        hex = hex.substr(2);
    // Only a 64-bit name of exactly 16 hex digits is split. Longer or malformed names give an
    // empty string, which also keeps std::stoull below from throwing.
    if (hex.size() != 16 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
        return {};
    // The groups are 1, 6 and 9 digits long and lose their leading zeros: 5000c500a1b2c3d4 splits
    // into 5, 000c50 and 0a1b2c3d4 and is written "5 c50 a1b2c3d4".
    const auto part = [&](std::size_t at, std::size_t n) { return std::stoull(hex.substr(at, n), nullptr, 16); };
    char buf[64];
    std::snprintf(buf, sizeof buf, "%llx %llx %llx", part(0, 1), part(1, 6), part(7, 9));
    return buf;
}

// The first match wins, so the order of the tests matters. USB is tested before ATA because a disk
// behind a USB bridge can still give an IDENTIFY block, and it has to be reported by the bus it
// hangs on. Devices that match nothing are btUnknown.
uint32_t BusTypeOf(const BlockDevice& d, bool hasIdentify)
{
    const std::string bus = Prop(d.udev, "ID_BUS");
    const std::string path = Prop(d.udev, "ID_PATH");
    if (d.subsystem == "nvme" || StartsWith(d.name, "nvme"))
        return btNvme;
    if (bus == "usb" || path.find("-usb-") != std::string::npos)
        return btUsb;
    if (d.subsystem == "virtio" || d.subsystem == "xen" || StartsWith(d.name, "vd") || StartsWith(d.name, "xvd"))
        return btVirtual;
    if (d.subsystem == "mmc" || StartsWith(d.name, "mmcblk")) {
        const std::string type = Attr(d, "device/type");
        return type == "MMC" ? btMmc : btSd;
    }
    // A decoded IDENTIFY block is enough to report SATA. Without one, ID_ATA_SATA has to be "1",
    // or the drive counts as plain ATA.
    if (bus == "ata" || hasIdentify || Attr(d, "device/vendor") == "ATA")
        return Prop(d.udev, "ID_ATA_SATA") == "1" || hasIdentify ? btSata : btAta;
    if (path.find("-sas-") != std::string::npos)
        return btSas;
    if (path.find("-iscsi-") != std::string::npos || path.find("ip-") == 0)
        return btiScsi;
    if (d.subsystem == "scsi" || bus == "scsi")
        return btScsi;
    return btUnknown;
}

// Takes a link name of the form host:channel:target:lun, so "2:0:1:0" gives HaId 2, PathId 0,
// Target 1 and Lun 0. Any other name, such as an NVMe controller's, leaves the address fields as
// they were.
void SetScsiAddress(const std::string& link, TDeviceInfo& info)
{
    const auto parts = SplitString(link, ':');
    if (parts.size() != 4)
        return;
    // All four parts are checked before the first is stored, so a bad name can't leave a
    // half-filled address, and std::stoi is not given text without digits.
    for (const auto& p : parts)
        if (p.empty() || p.find_first_not_of("0123456789") != std::string::npos)
            return;
    info.HaId = std::stoi(parts[0]);
    info.PathId = std::stoi(parts[1]);
    info.Target = std::stoi(parts[2]);
    info.Lun = std::stoi(parts[3]);
}

// The ATA Information VPD page carries the drive's IDENTIFY data at 60.
std::string_view IdentifyFromVpd89(const std::string& page)
{
    // The result is a view into `page`, not a copy, so the page has to outlive it. The size test
    // covers the 60 bytes before the block as well as the block's 512.
    if (page.size() < 60 + 512 || static_cast<uint8_t>(page[1]) != 0x89)
        return {};
    return std::string_view(page).substr(60, 512);
}

std::string SerialFromVpd80(const std::string& page)
{
    if (page.size() < 4 || static_cast<uint8_t>(page[1]) != 0x80)
        return {};
    // The length byte is the page's own claim, so it is cut to the bytes that really follow the
    // 4-byte header.
    const std::size_t n = std::min<std::size_t>(static_cast<uint8_t>(page[3]), page.size() - 4);
    return DecodeSerialText(std::string_view(page).substr(4, n));
}

// The partition of the layout that lies at `startBytes`, or -1.
int LayoutAt(const TDiskLayout& layout, int64_t startBytes)
{
    for (std::size_t i = 0; i < layout.size(); ++i)
        if (layout[i].StartingOffset == startBytes)
            return static_cast<int>(i);
    return -1;
}

// Builds the layout without reading the disk, from the kernel's partition list and udev's entry
// properties. RefreshData uses it whole when the disk's own table gives nothing, and otherwise
// only to find kernel names by starting offset. Start, size and number prefer the kernel's value;
// a start of 2048 sectors gives offset 1048576.
TDiskLayout LayoutFromSystem(const BlockDevice& d)
{
    TDiskLayout layout;
    const std::string scheme = Prop(d.udev, "ID_PART_TABLE_TYPE");
    for (const BlockPartition& bp : d.partitions) {
        TPartitionInfo p;
        p.KernelName = bp.name;
        const uint64_t offset = ToU64(Prop(bp.udev, "ID_PART_ENTRY_OFFSET"));
        const uint64_t size = ToU64(Prop(bp.udev, "ID_PART_ENTRY_SIZE"));
        // Both sources count 512-byte sectors whatever the disk's sector size.
        p.StartingOffset = static_cast<int64_t>((bp.startSectors ? *bp.startSectors : offset) * 512);
        p.Length = static_cast<int64_t>((bp.sizeSectors ? *bp.sizeSectors : size) * 512);
        const uint64_t number = ToU64(Prop(bp.udev, "ID_PART_ENTRY_NUMBER"));
        p.Number = bp.number ? *bp.number : static_cast<uint32_t>(number);
        std::string entryScheme = Prop(bp.udev, "ID_PART_ENTRY_SCHEME");
        // An entry that doesn't name its scheme takes that of the whole disk's table. If that is
        // missing too, the partition ends up as psRAW below.
        if (entryScheme.empty())
            entryScheme = scheme;
        const std::string type = Prop(bp.udev, "ID_PART_ENTRY_TYPE");
        if (entryScheme == "gpt") {
            p.Style = psGPT;
            // A type that does not parse leaves GPTType as the null GUID, and the partition stays
            // in the list.
            if (const auto g = GuidFromText(type))
                p.GPTType = *g;
            p.Name = DecodeUdevText(Prop(bp.udev, "ID_PART_ENTRY_NAME"));
        } else if (entryScheme == "dos") {
            p.Style = psMBR;
            p.Typ = static_cast<uint8_t>(ToU64(type));
            // The comparison stores 1 for an active partition, not the 0x80 of the on-disk flag.
            p.BootIndicator = Prop(bp.udev, "ID_PART_ENTRY_FLAGS") == "0x80";
            p.Recognized = 1;
            p.HiddenSectors = static_cast<uint32_t>(p.StartingOffset / 512);
        } else {
            p.Style = psRAW;
        }
        if (p.Length > 0 || bp.sizeSectors.value_or(size) == 0)
            layout.push_back(p);
    }
    // Partition numbers need not follow their place on the disk, so the list is put in order of
    // starting offset.
    std::stable_sort(layout.begin(), layout.end(),
                     [](const TPartitionInfo& a, const TPartitionInfo& b) { return a.StartingOffset < b.StartingOffset; });
    return layout;
}

bool Empty(const std::string& s) { return Trim(s).empty(); }

bool IsRightsError(int error) { return error == EACCES || error == EPERM; }

// Any one of three signs is enough: an ATA Information page, udev's flag, or the vendor text
// "ATA". The answer decides whether ATA commands are sent to the drive and whether the disk
// service is asked about its health.
bool IsAtaDrive(const BlockDevice& d)
{
    return !d.vpd89.empty() || Prop(d.udev, "ID_ATA") == "1" || Attr(d, "device/vendor") == "ATA";
}

// The service's pretty values in the units the attribute grid shows.
uint64_t RawFromService(const platform::ServiceSmartAttribute& a)
{
    // Negative values are taken as 0, because the result is unsigned and would otherwise turn into
    // a huge number.
    const int64_t v = std::max<int64_t>(0, a.pretty);
    switch (a.prettyUnit) {
    case 2:  // milliseconds: hour counters in hours
        // Only these three ids are turned into hours, so 7200000 ms becomes 2; other times stay in
        // milliseconds.
        return a.id == 9 || a.id == 240 || a.id == 222 ? static_cast<uint64_t>(v / 3600000) : static_cast<uint64_t>(v);
    case 4:  // millikelvin
        // Adding 500 before the division rounds to the nearest degree Celsius: 308150 gives 35500
        // / 1000 = 35. Readings at or below 273150, which is 0 °C, give 0.
        return v > 273150 ? static_cast<uint64_t>((v - 273150 + 500) / 1000) : 0;
    default:
        return static_cast<uint64_t>(v);
    }
}

// Replaces the health part of the record with what the disk service reports. The values are also
// written into the S.M.A.R.T. blocks, so code that reads those blocks works the same whether the
// drive or the service supplied them.
void HealthFromService(const platform::ServiceDriveHealth& s, TDeviceInfo& d)
{
    d.SmartSource = ssService;
    d.SmartNeedsRights = false;
    d.SMARTSupport = d.SMARTSupport || s.smartSupported;
    d.SMARTActive = s.smartEnabled;
    d.SmartFailing = s.smartFailing;
    // A missing reading, such as 0 K, would otherwise be stored as -273 °C. A reading of 308.15 K
    // gives 35.
    if (s.temperatureKelvin > 200)
        d.Temperature = static_cast<int16_t>(std::lround(s.temperatureKelvin - 273.15));
    // Both blocks are emptied first, so that no entry from an earlier source stays beside the ones
    // written here.
    d.SMART.fill(0);
    d.SMARTThresholds.fill(0);
    if (s.kind == "nvme") {
        d.HasNvmeHealth = true;
        d.PowerOnHours = static_cast<uint32_t>(s.powerOnHours);
        static const std::pair<const char*, uint8_t> kWarnings[] = {
            {"spare", 0x01}, {"temperature", 0x02}, {"degraded", 0x04}, {"readonly", 0x08}, {"volatile_mem", 0x10},
            {"pmr_readonly", 0x20},
        };
        for (const std::string& w : s.criticalWarnings) {
            // A warning whose name is not in the table still sets a bit, 0x80, so it does not go
            // unnoticed. "temperature" and "readonly" together give 0x02 | 0x08 = 0x0A.
            uint8_t bit = 0x80;
            for (const auto& [name, b] : kWarnings)
                if (w == name)
                    bit = b;
            d.NvmeCriticalWarning |= bit;
        }
        const auto value = [&](const char* k) {
            const auto it = s.nvmeValues.find(k);
            return it == s.nvmeValues.end() ? uint64_t(0) : it->second;
        };
        // Capped at 255 because the field is one byte; a larger value would wrap round to a small
        // one and make a worn drive look new.
        d.NvmePercentageUsed = static_cast<uint8_t>(std::min<uint64_t>(255, value("percent_used")));
        // The service counts bytes; the log counts units of 512 000 bytes.
        d.NvmeDataUnitsWritten = value("total_data_written") / 512000;
        d.PowerCycles = value("power_cycles");
        // NVMe has no attribute table, so two entries are made up: id 194 with the temperature in
        // whole kelvin and id 9 with the power-on hours. The threshold of -1 means that neither
        // has one.
        PutSmartAttribute(d.SMART, d.SMARTThresholds, 0,
                          {194, 0, 0, 0, -1, static_cast<uint64_t>(std::max(0.0, s.temperatureKelvin))});
        PutSmartAttribute(d.SMART, d.SMARTThresholds, 1, {9, 0, 0, 0, -1, s.powerOnHours});
        // Entries are 12 bytes long and start at offset 2, so this is the last byte of entry 0,
        // the temperature. It is set after PutSmartAttribute has written that entry.
        d.SMART[2 + 11] = 1;
        return;
    }
    d.PowerOnHours = static_cast<uint32_t>(s.powerOnSeconds / 3600);
    std::size_t entry = 0;
    for (const auto& a : s.attributes) {
        // The block has room for 30 entries; any further attributes from the service are dropped
        // rather than written past its end.
        if (entry >= kSmartEntryCount)
            break;
        TSmartAttribute t;
        t.Id = a.id;
        t.Flags = a.flags;
        t.Current = static_cast<uint8_t>(std::clamp(a.value, 0, 255));
        t.Worst = static_cast<uint8_t>(std::clamp(a.worst, 0, 255));
        // A negative threshold means there is none and stays -1, apart from a real threshold of 0.
        // Larger values are cut to the one byte the block stores.
        t.Threshold = a.threshold >= 0 ? std::min(a.threshold, 255) : -1;
        t.Raw = RawFromService(a);
        PutSmartAttribute(d.SMART, d.SMARTThresholds, entry++, t);
        if (a.id == 12)
            d.PowerCycles = t.Raw;
    }
}

}  // namespace

namespace {

// Both forms of GetDiskInfo end here; they differ only in where the mount and device lists come
// from. An unknown mount point gives dtNotExists. A known one whose space can't be read gives
// dtFixed with the figures left at their defaults.
TDiskInfo DiskInfoOf(platform::StorageSource& src, const std::string& mountPoint,
                     const std::vector<platform::MountEntry>& mounts, const std::vector<BlockDevice>& devices)
{
    TDiskInfo info;
    info.Sign = mountPoint;
    info.MediaType = dtNotExists;
    const platform::MountEntry* entry = nullptr;
    for (const auto& m : mounts)
        if (m.mountPoint == mountPoint)
            entry = &m;  // the last mount on a point is the one visible
    if (!entry)
        return info;
    info.MediaType = dtFixed;
    const auto space = src.volumeSpace(mountPoint);
    if (!space)
        return info;
    info.FileSystem = entry->fsType;
    info.BytesPerSector = 512;
    // Clusters are counted in 512-byte sectors, so a block size of 4096 gives 8. The lower limit
    // of 1 keeps block sizes under 512 from giving 0.
    info.SectorsPerCluster = static_cast<uint32_t>(std::max<uint64_t>(1, space->blockSize / 512));
    // The cluster counts are 32 bits wide and stop at the maximum instead of wrapping. Capacity
    // and FreeSpace are worked out from the full 64-bit counts, so use those for sizes of very
    // large volumes.
    info.TotalClusters = static_cast<uint32_t>(std::min<uint64_t>(space->blocks, 0xFFFFFFFF));
    info.FreeClusters = static_cast<uint32_t>(std::min<uint64_t>(space->freeBlocks, 0xFFFFFFFF));
    info.Capacity = static_cast<int64_t>(space->blocks * space->blockSize);
    // Uses the available blocks, while FreeClusters counts the free ones, so the two need not
    // agree where a file system keeps blocks in reserve.
    info.FreeSpace = static_cast<int64_t>(space->availableBlocks * space->blockSize);
    info.ReadOnly = space->flags & ST_RDONLY;
    if (space->maxNameLength >= 255)
        info.FileFlags |= FileFlagBit(fsLongFileNames);
    // Linux file systems keep case; the FAT family does not tell case apart.
    static const char* const kCaseBlind[] = {"vfat", "msdos", "exfat", "fat", "iso9660", "udf"};
    const bool caseBlind = std::find(std::begin(kCaseBlind), std::end(kCaseBlind), entry->fsType) != std::end(kCaseBlind);
    if (!caseBlind)
        info.FileFlags |= FileFlagBit(fsCaseSensitive) | FileFlagBit(fsCaseIsPreserved);
    info.FileFlags |= FileFlagBit(fsUnicodeStoredOnDisk);
    for (const auto& d : devices) {
        // Called for the disk or partition whose device number matches the mount. The later tests
        // override the earlier ones, so a removable optical drive ends as dtCDROM and not as
        // dtRemovable.
        const auto fill = [&](const std::map<std::string, std::string>& udev, bool removable) {
            info.VolumeLabel = UdevText(udev, "ID_FS_LABEL", "ID_FS_LABEL_ENC");
            info.SerialNumber = UpperCase(Prop(udev, "ID_FS_UUID"));
            if (removable)
                info.MediaType = dtRemovable;
            if (StartsWith(d.name, "sr"))
                info.MediaType = dtCDROM;
            if (StartsWithAny(d.name, {"zram", "ram"}))
                info.MediaType = dtRAMDisk;
        };
        // Mounts are matched by device number because the mount's source text may be an alias. For
        // a partition the removable flag is still read from its disk.
        if (d.major == entry->major && d.minor == entry->minor)
            fill(d.udev, Attr(d, "removable") == "1");
        for (const auto& p : d.partitions)
            if (p.major == entry->major && p.minor == entry->minor)
                fill(p.udev, Attr(d, "removable") == "1");
    }
    return info;
}

}  // namespace

// Reads mounts and devices from the system on each call, so it needs no earlier refresh. When many
// volumes are wanted, the member function of the same name saves those scans.
TDiskInfo GetDiskInfo(platform::Host& host, const std::string& mountPoint)
{
    return DiskInfoOf(*host.storage, mountPoint, host.storage->mounts(), host.storage->blockDevices());
}

// Mounts and devices come from the last refresh, but the space figures are read at the time of the
// call. A file system mounted since that refresh is reported as dtNotExists.
TDiskInfo TTorvik_Storage::GetDiskInfo(const std::string& mountPoint) const
{
    return DiskInfoOf(*Host().storage, mountPoint, FMounts, FDevices);
}

// With FSMARTDetect set, a refresh also asks the drives, and the disk service if need be, for
// health data.
TTorvik_Storage::TTorvik_Storage(TTorvik_Component* owner, platform::Host* host) : TTorvik_Component(owner, host)
{
    FSMARTDetect = true;
    FSkipRemote = false;
}

// Drops the device and mount snapshot along with the records, so GetDiskInfo does not go on
// answering from a state the lists no longer show.
void TTorvik_Storage::Clear()
{
    FPHYS.clear();
    FLOG.clear();
    FServiceError.clear();
    FDevices.clear();
    FMounts.clear();
}

// Returns a copy, so changes to it do not reach the list. An index out of range gives a reset
// record and not an error.
TDeviceInfo TTorvik_Storage::GetPhysInfo(int index) const
{
    if (index < 0 || index >= PhysicalCount()) {
        TDeviceInfo blank;
        ResetDeviceInfo(blank);
        return blank;
    }
    return FPHYS[index];
}

TDeviceInfo TTorvik_Storage::GetLogInfo(int index) const
{
    if (index < 0 || index >= LogicalCount()) {
        TDeviceInfo blank;
        ResetDeviceInfo(blank);
        return blank;
    }
    return FLOG[index];
}

TDeviceInfo TTorvik_Storage::GetLogInfoBySign(const std::string& mountPoint) const
{
    for (const auto& l : FLOG)
        if (l.MountPoint == mountPoint)
            return l;
    TDeviceInfo blank;
    ResetDeviceInfo(blank);
    return blank;
}

// A result of -1 has two meanings: no volume is mounted there, or the volume is listed but could
// not be linked to a physical drive.
int TTorvik_Storage::FindPhysical(const std::string& mountPoint) const
{
    for (const auto& l : FLOG)
        if (l.MountPoint == mountPoint)
            return l.PhysicalIndex;
    return -1;
}

// Takes a disk's name or a partition's, so "sda" and "sda1" both lead to the same index. A
// partition is found only if RefreshData could give its layout entry a kernel name.
int TTorvik_Storage::FindPhysicalByDevice(const std::string& kernelName) const
{
    for (std::size_t i = 0; i < FPHYS.size(); ++i) {
        if (FPHYS[i].KernelName == kernelName)
            return static_cast<int>(i);
        // Layout entries without a kernel name are passed over, so an empty search name can't
        // match them.
        for (const auto& p : FPHYS[i].Layout)
            if (!p.KernelName.empty() && p.KernelName == kernelName)
                return static_cast<int>(i);
    }
    return -1;
}

// Asked for a whole disk, it gives the mount points of all volumes linked to that disk, including
// those reached through a mapped device. Asked for a partition, it gives only volumes mounted from
// that very node. The order is that of FLOG, by mount point.
std::vector<std::string> TTorvik_Storage::MountPointsOfDevice(const std::string& kernelName) const
{
    std::vector<std::string> out;
    const int phys = FindPhysicalByDevice(kernelName);
    const bool wholeDisk = phys >= 0 && FPHYS[phys].KernelName == kernelName;
    for (const auto& l : FLOG) {
        const bool own = l.KernelName == kernelName;
        const bool onDisk = wholeDisk && l.PhysicalIndex == phys;
        if (own || onDisk)
            out.push_back(l.MountPoint);
    }
    return out;
}

// The getters hold `this` and read the fields when called, so they show the state at that moment.
// The list must not be used after the component is gone.
std::vector<TPublishedProperty> TTorvik_Storage::PublishedProperties() const
{
    auto list = TTorvik_Component::PublishedProperties();
    list.push_back({"SMARTDetect", [this] { return std::optional<std::string>(FSMARTDetect ? "True" : "False"); }});
    list.push_back({"SkipRemoteLogicalDisks", [this] { return std::optional<std::string>(FSkipRemote ? "True" : "False"); }});
    list.push_back({"LogicalCount", [this] { return std::optional<std::string>(std::to_string(FLOG.size())); }});
    list.push_back({"PhysicalCount", [this] { return std::optional<std::string>(std::to_string(FPHYS.size())); }});
    return list;
}

// Rebuilds both lists from nothing in a fixed order: snapshot, physical drives, volumes, links.
// Physical drives have to be finished before volumes are placed, because placeOf looks up their
// indexes, sizes and layouts.
void TTorvik_Storage::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    platform::StorageSource& src = *Host().storage;
    FDevices = src.blockDevices();
    FMounts = src.mounts();
    // This is a reference to the member, and the indexes kept in `where` point into it, so
    // FDevices must not change for the rest of the method.
    const std::vector<BlockDevice>& devices = FDevices;
    const auto cdrom = src.cdromCapabilities();
    std::optional<platform::ServiceHealthList> service;
    // The service is asked on first need and at most once per refresh, whatever the number of
    // drives. The returned pointer leads into `service`, which stays untouched after that first
    // call. FServiceError is therefore set only if some drive needed the service.
    const auto serviceDrive = [&](const std::string& node) -> const platform::ServiceDriveHealth* {
        if (!service) {
            service = src.serviceHealth();
            FServiceError = service->error;
        }
        for (const auto& d : service->drives)
            if (d.device == node)
                return &d;
        return nullptr;
    };

    // Block devices by number, to link mounts and volumes to their disks.
    std::map<std::pair<uint32_t, uint32_t>, std::pair<int, int>> where;  // -> (device index, partition index)
    // All devices go in, also the mapped and loop ones that get no physical record, so a mount on
    // "dm-0" can still be followed to the disk below it. A partition index of -1 stands for the
    // whole device.
    for (std::size_t i = 0; i < devices.size(); ++i) {
        where[{devices[i].major, devices[i].minor}] = {static_cast<int>(i), -1};
        for (std::size_t k = 0; k < devices[i].partitions.size(); ++k)
            where[{devices[i].partitions[k].major, devices[i].partitions[k].minor}] = {static_cast<int>(i),
                                                                                       static_cast<int>(k)};
    }
    std::map<std::string, int> physOfDevice;  // kernel name -> FPHYS index

    // Physical and optical drives.
    for (const BlockDevice& d : devices) {
        if (IsVirtualVolume(d.name) || IsCardArea(d.name))
            continue;
        const bool optical = StartsWith(d.name, "sr");
        const uint64_t sectors = ToU64(Attr(d, "size"));
        const bool removable = Attr(d, "removable") == "1";
        // A device that went away between listing and reading leaves nothing.
        if (d.attributes.empty() && d.udev.empty())
            continue;
        // An empty slot says size 0; a tree that keeps no size says nothing.
        if (!optical && sectors == 0 && !removable && d.attributes.count("size"))
            continue;
        TDeviceInfo rec, scratch;
        ResetDeviceInfo(rec);
        rec.KernelName = d.name;
        rec.DevMajor = d.major;
        rec.DevMinor = d.minor;
        // The record's number is the index it will have once it is pushed at the end of this pass.
        // Linking compares volumes by this number, so nothing may leave the loop between here and
        // the push.
        rec.Device = rec.Number = static_cast<uint32_t>(FPHYS.size());
        rec.Kind = optical ? dikCDROM : dikPhysicalDrive;
        rec.NVMe = d.subsystem == "nvme" || StartsWith(d.name, "nvme");
        rec.VirtualDisk = d.subsystem == "virtio" || d.subsystem == "xen" || StartsWithAny(d.name, {"vd", "xvd"});
        // Fills only what is still empty in rec, so the order of the calls below is the order of
        // preference. Resetting scratch afterwards keeps one decoder's fields from leaking into
        // the next merge.
        const auto merge = [&]() {
            MergeDeviceInfo(scratch, rec);
            ResetDeviceInfo(scratch);
        };

        // Identification: the drive's own IDENTIFY block first (the kernel's
        // copy, or asked as root), then NVMe identify, then what sysfs and the
        // device manager say, then the INQUIRY data.
        bool identified = false;
        if (!optical) {
            const std::string_view vpd = IdentifyFromVpd89(d.vpd89);
            if (!vpd.empty())
                identified = DecodeIdentifyData(vpd, rec);
            // The drive itself is asked only if the kernel's page was missing or didn't decode.
            if (!identified && IsAtaDrive(d)) {
                const auto r = src.query(d.name, DriveQuery::AtaIdentify);
                if (r.data.size() >= 512 && DecodeIdentifyData(r.data, scratch)) {
                    // These fields are copied outright and before merge(), because merge() resets
                    // scratch when it is done.
                    rec.IdentifyDeviceData = scratch.IdentifyDeviceData;
                    rec.PioModes = scratch.PioModes;
                    rec.SdmaModes = scratch.SdmaModes;
                    rec.MdmaModes = scratch.MdmaModes;
                    rec.UdmaModes = scratch.UdmaModes;
                    rec.SdmaActive = scratch.SdmaActive;
                    rec.MdmaActive = scratch.MdmaActive;
                    rec.UdmaActive = scratch.UdmaActive;
                    identified = true;
                    merge();
                }
                // Also clears whatever a failed decode may have left, so the next merge starts
                // from a blank record.
                ResetDeviceInfo(scratch);
            }
        }
        if (rec.NVMe && !d.deviceLink.empty()) {
            // The controller answers this query, so it goes to the node in deviceLink and not to
            // the disk's own name. A failed query is not an error here; the sources below fill the
            // gaps.
            const auto r = src.query(d.deviceLink, DriveQuery::NvmeIdentifyController);
            if (DecodeNvmeIdentifyController(r.data, scratch))
                merge();
            ResetDeviceInfo(scratch);
        }
        TDescriptorFacts facts;
        facts.DeviceType = optical ? 5 : 0;
        facts.Removable = removable;
        std::string vendor = Attr(d, "device/vendor");
        // libata's placeholder vendor, and the PCI vendor number of virtio.
        if (vendor == "ATA" || d.subsystem != "scsi")
            vendor.clear();
        facts.Vendor = vendor;
        facts.Product = Attr(d, "device/model");
        // Each text falls back to the next source only while it is still empty: sysfs first and
        // then udev for product and revision, but udev's short serial before sysfs, with the
        // serial number VPD page as the last resort.
        if (facts.Product.empty())
            facts.Product = UdevText(d.udev, "ID_MODEL", "ID_MODEL_ENC");
        if (facts.Product.empty())
            facts.Product = Attr(d, "device/name");  // MMC cards
        facts.Revision = Attr(d, "device/rev");
        if (facts.Revision.empty())
            facts.Revision = Attr(d, "device/firmware_rev");
        if (facts.Revision.empty())
            facts.Revision = Prop(d.udev, "ID_REVISION");
        facts.Serial = Prop(d.udev, "ID_SERIAL_SHORT");
        if (facts.Serial.empty())
            facts.Serial = Attr(d, "device/serial");
        if (facts.Serial.empty())
            facts.Serial = Attr(d, "serial");
        if (facts.Serial.empty())
            facts.Serial = SerialFromVpd80(d.vpd80);
        facts.BusType = BusTypeOf(d, identified);
        // The facts are packed into a descriptor and decoded again, so these texts go through the
        // same decoder as a drive's own reply.
        if (DecodeStorageDescriptor(BuildStorageDescriptor(facts), scratch))
            merge();
        if (DecodeInquiryData(d.inquiry, scratch))
            merge();
        // Assigned outright after all merges, so the bus and removable flag worked out here stand
        // whatever the decoders put there.
        rec.BusType = facts.BusType;
        rec.Removable = removable;
        // Used only if the identify data gave no name; WwnGroups brings udev's form into the same
        // three groups.
        if (Empty(rec.WorldWideName))
            rec.WorldWideName = WwnGroups(Prop(d.udev, "ID_WWN"));
        if (rec.NominalMediaRotationRate == 0)
            rec.NominalMediaRotationRate = static_cast<uint16_t>(ToU64(Prop(d.udev, "ID_ATA_ROTATION_RATE_RPM")));
        // No source named a model. A virtual disk gets a general name, and any other drive shows
        // its kernel name, so the model is not left blank.
        if (Empty(rec.Model)) {
            if (rec.VirtualDisk)
                rec.Model = d.subsystem == "xen" || StartsWith(d.name, "xvd") ? "Xen virtual disk" : "VirtIO block device";
            else
                rec.Model = d.name;
        }
        rec.Model = CollapseSpaces(Trim(rec.Model));
        if (Empty(rec.Description))
            rec.Description = rec.Model;

        rec.DeviceType = optical ? kDeviceTypeCdrom : kDeviceTypeDisk;
        SetScsiAddress(d.deviceLink, rec);
        const std::string rot = Attr(d, "queue/rotational");
        // Three states: a missing or odd flag stays -1, and HasNoSeekPenalty is then false, since
        // only an explicit "0" sets it.
        rec.Rotational = rot == "1" ? 1 : rot == "0" ? 0 : -1;
        rec.HasNoSeekPenalty = rec.Rotational == 0;
        rec.LogicalSectorSize = static_cast<uint32_t>(ToU64(Attr(d, "queue/logical_block_size")));
        rec.PhysicalSectorSize = static_cast<uint32_t>(ToU64(Attr(d, "queue/physical_block_size")));
        // sysfs counts 512-byte sectors whatever the drive's sector size.
        rec.Size = sectors * 512;
        // A "size" of 1000215216 gives 512110190592 bytes, also on a drive with 4096-byte sectors.
        rec.LengthInBytes = static_cast<int64_t>(rec.Size);
        rec.Geometry.BytesPerSector = rec.LogicalSectorSize ? rec.LogicalSectorSize : 512;
        rec.MediaType = removable ? 11 : 12;  // removable media, fixed hard disk
        // A size of 0 means here that sysfs gave none, so the capacity comes from the IDENTIFY
        // block. The partition scan below runs only if the size is known.
        if (rec.Size == 0 && !optical)
            rec.Size = IdentifyCapacityBytes(rec.IdentifyDeviceData);

        // Optical capabilities: the kernel's table and udev's, then the
        // drive's own capabilities page where it may be opened.
        if (optical) {
            // The kernel's table assigns the flags, and the sources after it only OR theirs in.
            // One source that knows an ability is enough, and a source that lacks it can't take it
            // away.
            if (const auto it = cdrom.find(d.name); it != cdrom.end()) {
                const auto yes = [&](const char* k) {
                    const auto f = it->second.find(k);
                    return f != it->second.end() && f->second == "1";
                };
                rec.Write_CDR = yes("Can write CD-R");
                rec.Write_CDRW = yes("Can write CD-RW");
                rec.Read_DVDROM = yes("Can read DVD");
                rec.Write_DVDR = yes("Can write DVD-R");
                rec.Write_DVDRAM = yes("Can write DVD-RAM");
            }
            const auto flag = [&](const char* k) { return Prop(d.udev, k) == "1"; };
            rec.Read_CDR |= flag("ID_CDROM_CD_R");
            rec.Read_CDRW |= flag("ID_CDROM_CD_RW");
            rec.Read_DVDROM |= flag("ID_CDROM_DVD");
            rec.Read_DVDR |= flag("ID_CDROM_DVD_R");
            rec.Read_DVDRAM |= flag("ID_CDROM_DVD_RAM");
            const auto mode = src.query(d.name, DriveQuery::ModeSenseCapabilities);
            if (DecodeOpticalCapabilities(mode.data, scratch)) {
                rec.Read_CDR |= scratch.Read_CDR;
                rec.Read_CDRW |= scratch.Read_CDRW;
                rec.Read_DVDROM |= scratch.Read_DVDROM;
                rec.Read_DVDR |= scratch.Read_DVDR;
                rec.Read_DVDRAM |= scratch.Read_DVDRAM;
                rec.Write_CDR |= scratch.Write_CDR;
                rec.Write_CDRW |= scratch.Write_CDRW;
                rec.Write_DVDR |= scratch.Write_DVDR;
                rec.Write_DVDRAM |= scratch.Write_DVDRAM;
            }
            ResetDeviceInfo(scratch);
            // A single DVD ability, reading or writing, turns the CD-ROM type set above into the
            // DVD type.
            if (rec.Read_DVDROM || rec.Read_DVDR || rec.Read_DVDRAM || rec.Write_DVDR || rec.Write_DVDRAM)
                rec.DeviceType = kDeviceTypeDvd;
        }

        // Partitions: from the disk itself where it may be read, else as the
        // kernel and the device manager list them.
        if (!optical && rec.Size > 0) {
            // Partition tables count in the drive's logical sectors, so the real size has to be
            // passed on; 512 stands in when sysfs doesn't tell it.
            const uint32_t ss = rec.LogicalSectorSize ? rec.LogicalSectorSize : 512;
            const std::string name = d.name;
            const TDiskReader reader = [&src, name](uint64_t offset, std::size_t length) -> std::optional<std::string> {
                auto r = src.readDevice(name, offset, length);
                // A failed read and an empty one both become "no value", the form the table reader
                // expects past the end or on error.
                if (r.data.empty())
                    return std::nullopt;
                return std::move(r.data);
            };
            TDiskLayout fromDisk = ReadPartitionTable(reader, ss, rec.Size);
            const TDiskLayout fromSystem = LayoutFromSystem(d);
            if (!fromDisk.empty()) {
                // The table on disk knows no kernel names, so they are taken from the system's
                // entry with the same starting offset. Without them FindPhysicalByDevice could not
                // find the disk by a partition's name.
                for (auto& p : fromDisk) {
                    const int k = LayoutAt(fromSystem, p.StartingOffset);
                    if (k >= 0)
                        p.KernelName = fromSystem[k].KernelName;
                }
                rec.Layout = std::move(fromDisk);
            } else {
                rec.Layout = fromSystem;
            }
        }

        // Health: the drive's own S.M.A.R.T. sectors or NVMe log as root, else
        // the disk service; where neither answers for lack of rights, say so.
        if (FSMARTDetect && !optical && !rec.VirtualDisk) {
            // Keeps the support flag from the identify data, because the attribute scan below
            // overwrites it. It is joined back in at the end, so a drive that claims support but
            // returns an empty block still counts as supporting it.
            const bool hadSupport = rec.SMARTSupport;
            bool rightsMissing = false;
            if (rec.NVMe && !d.deviceLink.empty()) {
                const auto r = src.query(d.deviceLink, DriveQuery::NvmeHealthLog);
                if (DecodeNvmeHealthLog(r.data, rec))
                    rec.SmartSource = ssNvmeLog;
                else
                    rightsMissing = IsRightsError(r.error);
            } else if (IsAtaDrive(d)) {
                const auto data = src.query(d.name, DriveQuery::AtaSmartData);
                if (LoadSmartData(data.data, rec.SMART)) {
                    // The thresholds are optional: if this query fails, the attributes just read
                    // are still used.
                    const auto thresholds = src.query(d.name, DriveQuery::AtaSmartThresholds);
                    LoadSmartData(thresholds.data, rec.SMARTThresholds);
                    ScanSmartAttributes(rec);
                    int ids = 0;
                    // Adds up the id bytes of the 30 entries, 12 bytes apart from offset 2. The
                    // sum is 0 only if each entry is empty, which is then taken as no S.M.A.R.T.
                    // support.
                    for (std::size_t i = 0; i < kSmartEntryCount; ++i)
                        ids += rec.SMART[2 + 12 * i];
                    rec.SMARTActive = rec.SMARTActive || ids > 0;
                    rec.SMARTSupport = ids > 0;
                    rec.SmartSource = ssAtaPassThrough;
                } else {
                    rightsMissing = IsRightsError(data.error);
                }
            }
            // The service is the second choice, asked only if the drive gave nothing itself. If it
            // doesn't know the drive either, SmartNeedsRights records whether missing rights were
            // the cause; HealthFromService clears that flag.
            if (rec.SmartSource == ssNone && (rightsMissing || IsAtaDrive(d) || rec.NVMe)) {
                if (const auto* s = serviceDrive(d.name))
                    HealthFromService(*s, rec);
                else
                    rec.SmartNeedsRights = rightsMissing;
            }
            rec.SMARTSupport = rec.SMARTSupport || hadSupport;
        }
        // A temperature of 0 counts as not known, and the kernel's sensor fills in. The division
        // drops the fraction: 38500 gives 38.
        if (rec.Temperature == 0 && d.temperatureMilliC)
            rec.Temperature = static_cast<int16_t>(*d.temperatureMilliC / 1000);
        // If the drive says nothing about its kind, it is reported as not solid state.
        rec.SSD = DriveSaysSolidState(rec).value_or(false);

        // The size before the push is the index the record is about to get.
        physOfDevice[d.name] = static_cast<int>(FPHYS.size());
        FPHYS.push_back(std::move(rec));
    }

    // The disk (physical index and partition) a block device lives on:
    // a partition's disk, a whole disk, or the first member of a volume.
    const std::function<std::optional<std::pair<int, TDiskExtent>>(int, int, int)> placeOf =
        [&](int dev, int part, int depth) -> std::optional<std::pair<int, TDiskExtent>> {
        // Follows stacked volumes down to a disk by calling itself, which is why it is a named
        // std::function. The depth limit ends the search in very deep stacks or in a loop of
        // members.
        if (dev < 0 || depth > 8)
            return std::nullopt;
        const BlockDevice& d = devices[dev];
        const auto phys = physOfDevice.find(d.name);
        if (phys != physOfDevice.end()) {
            TDiskExtent e;
            e.DiskNumber = static_cast<uint32_t>(phys->second);
            const TDeviceInfo& p = FPHYS[phys->second];
            if (part >= 0) {
                const BlockPartition& bp = d.partitions[part];
                // The layout is searched by kernel name because its order need not be that of the
                // device's partition list.
                const int k = [&] {
                    for (std::size_t i = 0; i < p.Layout.size(); ++i)
                        if (p.Layout[i].KernelName == bp.name)
                            return static_cast<int>(i);
                    return -1;
                }();
                if (k >= 0) {
                    // Taken from the layout itself, so that the exact comparison of offset and
                    // length in linkBy meets the same numbers.
                    e.StartingOffset = p.Layout[k].StartingOffset;
                    e.ExtentLength = p.Layout[k].Length;
                } else {
                    // Without a matching layout entry the kernel's start and size are used, in
                    // 512-byte sectors; a missing value counts as 0.
                    e.StartingOffset = static_cast<int64_t>(bp.startSectors.value_or(0) * 512);
                    e.ExtentLength = static_cast<int64_t>(bp.sizeSectors.value_or(0) * 512);
                }
            } else {
                // A file system on the bare disk has an extent from offset 0 over the disk's whole
                // size.
                e.ExtentLength = static_cast<int64_t>(p.Size);
            }
            return std::make_pair(phys->second, e);
        }
        // A partition of a device without a physical record, such as one inside a loop device, has
        // no members to follow and so no place.
        if (part >= 0 || d.slaves.empty())
            return std::nullopt;
        // The first member found in the device list decides, even if its own search ends without a
        // disk. For a mirror of sda1 and sdb1, listed in that order, the volume is placed on sda1,
        // with that partition's extent and not the size of the volume.
        for (const std::string& slave : d.slaves) {
            for (std::size_t i = 0; i < devices.size(); ++i) {
                if (devices[i].name == slave)
                    return placeOf(static_cast<int>(i), -1, depth + 1);
                for (std::size_t k = 0; k < devices[i].partitions.size(); ++k)
                    if (devices[i].partitions[k].name == slave)
                        return placeOf(static_cast<int>(i), static_cast<int>(k), depth + 1);
            }
        }
        return std::nullopt;
    };

    // Logical drives: block-device file systems, each device once, at its
    // first mount point.
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (const auto& m : FMounts) {
        const auto w = where.find({m.major, m.minor});
        // File systems without a listed block device, such as proc, are not in `where` and drop
        // out here. The insert does the duplicate test: a bind mount has the same device number
        // and is passed over the second time.
        if (w == where.end() || !seen.insert({m.major, m.minor}).second)
            continue;
        const BlockDevice& d = devices[w->second.first];
        const int part = w->second.second;
        // A mounted image file on a whole loop device is not listed, while a partition inside one
        // is.
        if (StartsWith(d.name, "loop") && part < 0)
            continue;
        TDeviceInfo rec;
        ResetDeviceInfo(rec);
        rec.Kind = dikLogicalDrive;
        rec.MountPoint = m.mountPoint;
        rec.KernelName = part >= 0 ? d.partitions[part].name : d.name;
        rec.DevMajor = m.major;
        rec.DevMinor = m.minor;
        rec.DosDevice = m.source;
        rec.MountOptions = m.options;
        const auto& udev = part >= 0 ? d.partitions[part].udev : d.udev;
        // This is the member function, which works on the snapshot taken above, so the system
        // isn't scanned again for each volume.
        const TDiskInfo info = GetDiskInfo(m.mountPoint);
        rec.LogicalSize = static_cast<uint64_t>(info.Capacity);
        rec.VolumeLabel = info.VolumeLabel.empty() ? UdevText(udev, "ID_FS_LABEL", "ID_FS_LABEL_ENC") : info.VolumeLabel;
        rec.FileSystemUUID = Prop(udev, "ID_FS_UUID");
        rec.VolumeID = rec.FileSystemUUID;
        rec.LogicalSerial = LowerCase(rec.FileSystemUUID);
        rec.FileSystem = m.fsType;
        // For example 8 sectors of 512 bytes give 4096.
        rec.ClusterSize = info.SectorsPerCluster * info.BytesPerSector;
        rec.Removable = Attr(d, "removable") == "1";
        rec.RAM = StartsWithAny(d.name, {"zram", "ram"});
        rec.MediaType = rec.RAM ? dtRAMDisk : StartsWith(d.name, "sr") ? dtCDROM : rec.Removable ? dtRemovable : dtFixed;
        rec.DeviceType = StartsWith(d.name, "sr") ? kDeviceTypeCdrom : kDeviceTypeDisk;
        // Stays in place if placeOf finds no disk, and the loop that links by number then matches
        // nothing.
        rec.Number = kNoNumber;
        if (const auto place = placeOf(w->second.first, part, 0)) {
            rec.Number = static_cast<uint32_t>(place->first);
            rec.DiskExtents.push_back(place->second);
            rec.Model = FPHYS[place->first].Model;
        }
        if (Empty(rec.Model)) {
            // Reached when no disk was found to lend its model. A mapped device then shows its
            // mapper name, such as "vg0-root", and not "dm-0".
            if (rec.RAM)
                rec.Model = "RAMDisk";
            else if (const std::string dm = Attr(d, "dm/name"); !dm.empty())
                rec.Model = dm;
            else
                rec.Model = d.name;
        }
        FLOG.push_back(std::move(rec));
    }
    // Sorted before linking, as the merges below walk FLOG in order: with "/" and "/home" on one
    // disk, "/" is the first to fill the disk's empty fields.
    std::stable_sort(FLOG.begin(), FLOG.end(),
                     [](const TDeviceInfo& a, const TDeviceInfo& b) { return a.MountPoint < b.MountPoint; });

    // Logical to physical by device number, then to a partition by extents:
    // first the volume's first extent, then its own first layout entry.
    for (std::size_t p = 0; p < FPHYS.size(); ++p) {
        if (FPHYS[p].Number == kNoNumber)
            continue;
        // Number and device type both have to agree, and a volume that already has a disk is left
        // alone. The merge goes from the volume to the disk and only adds what the disk's record
        // lacks.
        for (auto& l : FLOG)
            if (l.PhysicalIndex == -1 && l.DeviceType == FPHYS[p].DeviceType && l.Number == FPHYS[p].Number) {
                l.PhysicalIndex = static_cast<int32_t>(p);
                MergeDeviceInfo(l, FPHYS[p]);
            }
    }
    // Finds the partition a volume fills by exact offset and length. Volumes on a whole disk match
    // no partition and keep LayoutIndex -1, though they may already have their physical index.
    const auto linkBy = [&](bool byExtent) {
        for (auto& l : FLOG) {
            if (l.LayoutIndex != -1)
                continue;
            int64_t start = 0, length = 0;
            if (byExtent) {
                if (l.DiskExtents.empty())
                    continue;
                start = l.DiskExtents[0].StartingOffset;
                length = l.DiskExtents[0].ExtentLength;
            } else {
                if (l.Layout.empty())
                    continue;
                start = l.Layout[0].StartingOffset;
                length = l.Layout[0].Length;
            }
            for (std::size_t p = 0; p < FPHYS.size(); ++p) {
                if (FPHYS[p].Layout.empty())
                    continue;
                // Partitions on different disks often share offset and length, for instance on
                // cloned disks, so the disk number has to match as well.
                if (byExtent && l.DiskExtents[0].DiskNumber != FPHYS[p].Number)
                    continue;
                for (std::size_t k = 0; k < FPHYS[p].Layout.size(); ++k) {
                    const auto& part = FPHYS[p].Layout[k];
                    if (part.StartingOffset != start || part.Length != length)
                        continue;
                    if (l.PhysicalIndex == -1)
                        l.PhysicalIndex = static_cast<int32_t>(p);
                    // A disk linked earlier is not replaced: the partition index is stored only if
                    // this is the disk the volume already belongs to, or has just been given.
                    if (l.PhysicalIndex == static_cast<int32_t>(p)) {
                        l.LayoutIndex = static_cast<int32_t>(k);
                        MergeDeviceInfo(l, FPHYS[p]);
                    }
                    // Ends the search through this disk's partitions only; the loop over the disks
                    // goes on.
                    break;
                }
            }
        }
    };
    linkBy(true);
    linkBy(false);
    FDA = true;
}
