// The storage source and component on recorded trees: a small built machine
// with the cases that matter, the public recordings of real machines, and
// the parsers of the kernel's text tables.

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "engine/storage/Zel_Disk.h"
#include "engine/storage/Zel_Storage.h"
#include "platform/Host.h"
#include "platform/linux/LinuxStorage.h"
#include "platform/linux/RootFs.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

std::string Hex(const std::string& bytes)
{
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

void Link(const std::string& target, const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    fs::create_symlink(target, path);
}

// An ATA string field: two characters per word, the first in the high byte.
void PutAtaText(std::string& b, int firstWord, int words, const std::string& text)
{
    std::string padded = text;
    padded.resize(2 * words, ' ');
    for (int i = 0; i < words; ++i) {
        b[2 * (firstWord + i)] = padded[2 * i + 1];
        b[2 * (firstWord + i) + 1] = padded[2 * i];
    }
}

// A machine with a SATA SSD (IDENTIFY in its VPD page, GPT partitions in
// udev, no rights for S.M.A.R.T.), an NVMe drive whose health log was read,
// a DVD writer, a loop device and a device-mapper volume on the SSD.
std::string BuildMachine()
{
    const std::string root = MakeTempDir("storage-tree");
    const std::string sda = root + "/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
    Link("../devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", root + "/sys/block/sda");
    Link("../../../0:0:0:0", sda + "/device");
    Link("../../../../../../../bus/scsi", sda + "/../../subsystem");
    WriteFileBytes(sda + "/dev", "8:0\n");
    WriteFileBytes(sda + "/size", "976773168\n");
    WriteFileBytes(sda + "/removable", "0\n");
    WriteFileBytes(sda + "/queue/rotational", "1\n");  // a bridge that says so wrongly
    WriteFileBytes(sda + "/queue/logical_block_size", "512\n");
    WriteFileBytes(sda + "/../../vendor", "ATA     \n");
    WriteFileBytes(sda + "/../../model", "CT500MX500SSD1  \n");
    WriteFileBytes(sda + "/../../rev", "023 \n");
    std::string identify(512, '\0');
    PutAtaText(identify, 10, 10, "1234E5678ABC");
    PutAtaText(identify, 23, 4, "M3CR023");
    PutAtaText(identify, 27, 20, "CT500MX500SSD1");
    identify[2 * 82] = 1;
    identify[2 * 83 + 1] = 0x40;
    identify[2 * 85] = 1;
    identify[2 * 87 + 1] = 0x40;
    identify[2 * 217] = 1;  // solid state
    std::string vpd(60, '\0');
    vpd[1] = static_cast<char>(0x89);
    WriteFileBytes(sda + "/../../vpd_pg89", vpd + identify);
    WriteFileBytes(root + "/run/udev/data/b8:0",
                   "E:ID_BUS=ata\nE:ID_ATA=1\nE:ID_ATA_SATA=1\nE:ID_SERIAL_SHORT=1234E5678ABC\nE:ID_PART_TABLE_TYPE=gpt\n");
    const struct {
        const char* name;
        const char* dev;
        int number;
        uint64_t start, size;
        const char* type;
        const char* label;
    } parts[] = {
        {"sda1", "8:1", 1, 2048, 1048576, "c12a7328-f81f-11d2-ba4b-00a0c93ec93b", "EFI\\x20system\\x20partition"},
        {"sda2", "8:2", 2, 1050624, 975720448, "0fc63daf-8483-4772-8e79-3d69d8477de4", ""},
    };
    for (const auto& p : parts) {
        const std::string dir = sda + "/" + p.name;
        WriteFileBytes(dir + "/dev", std::string(p.dev) + "\n");
        WriteFileBytes(dir + "/partition", std::to_string(p.number) + "\n");
        WriteFileBytes(dir + "/start", std::to_string(p.start) + "\n");
        WriteFileBytes(dir + "/size", std::to_string(p.size) + "\n");
        WriteFileBytes(root + "/run/udev/data/b" + p.dev,
                       std::string("E:ID_PART_ENTRY_SCHEME=gpt\nE:ID_PART_ENTRY_TYPE=") + p.type +
                           "\nE:ID_PART_ENTRY_NAME=" + p.label + "\nE:ID_PART_ENTRY_NUMBER=" + std::to_string(p.number) +
                           "\nE:ID_FS_TYPE=" + (p.number == 1 ? "vfat" : "LVM2_member") + "\nE:ID_FS_UUID=" +
                           (p.number == 1 ? "ABCD-1234" : "pv-uuid") + "\n");
    }

    const std::string nvme = root + "/sys/devices/pci0000:00/0000:01:00.0/nvme/nvme0/nvme0n1";
    Link("../devices/pci0000:00/0000:01:00.0/nvme/nvme0/nvme0n1", root + "/sys/block/nvme0n1");
    Link("../../nvme0", nvme + "/device");
    WriteFileBytes(nvme + "/dev", "259:0\n");
    WriteFileBytes(nvme + "/size", "1953525168\n");
    WriteFileBytes(nvme + "/removable", "0\n");
    WriteFileBytes(nvme + "/queue/rotational", "0\n");
    WriteFileBytes(nvme + "/../model", "Samsung SSD 980 PRO 1TB                 \n");
    WriteFileBytes(nvme + "/../serial", "S5GXNX0T123456K     \n");
    WriteFileBytes(nvme + "/../firmware_rev", "5B2QGXA7\n");

    const std::string sr0 = root + "/sys/devices/pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sr0";
    Link("../devices/pci0000:00/0000:00:17.0/ata2/host1/target1:0:0/1:0:0:0/block/sr0", root + "/sys/block/sr0");
    Link("../../../1:0:0:0", sr0 + "/device");
    Link("../../../../../../../bus/scsi", sr0 + "/../../subsystem");
    WriteFileBytes(sr0 + "/dev", "11:0\n");
    WriteFileBytes(sr0 + "/size", "2097151\n");
    WriteFileBytes(sr0 + "/removable", "1\n");
    std::string inquiry(36, ' ');
    inquiry[0] = 5;
    inquiry.replace(8, 8, "HL-DT-ST");
    inquiry.replace(16, 16, "DVDRAM GH24NSD1 ");
    inquiry.replace(32, 4, "LG00");
    WriteFileBytes(sr0 + "/../../inquiry", inquiry);
    WriteFileBytes(root + "/run/udev/data/b11:0", "E:ID_CDROM=1\nE:ID_CDROM_CD_R=1\nE:ID_CDROM_CD_RW=1\nE:ID_SERIAL_SHORT=K8Q0\n");
    WriteFileBytes(root + "/proc/sys/dev/cdrom/info",
                   "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\ndrive name:\t\tsr0\ndrive speed:\t\t48\n"
                   "Can write CD-R:\t\t1\nCan write CD-RW:\t1\nCan read DVD:\t\t1\nCan write DVD-R:\t1\n"
                   "Can write DVD-RAM:\t1\n\n");

    const std::string loop = root + "/sys/devices/virtual/block/loop0";
    Link("../devices/virtual/block/loop0", root + "/sys/block/loop0");
    WriteFileBytes(loop + "/dev", "7:0\n");
    WriteFileBytes(loop + "/size", "131072\n");
    const std::string dm = root + "/sys/devices/virtual/block/dm-0";
    Link("../devices/virtual/block/dm-0", root + "/sys/block/dm-0");
    WriteFileBytes(dm + "/dev", "254:0\n");
    WriteFileBytes(dm + "/size", "975720448\n");
    WriteFileBytes(dm + "/dm/name", "vg-home\n");
    Link("../../../pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda2", dm + "/slaves/sda2");
    WriteFileBytes(root + "/run/udev/data/b254:0", "E:ID_FS_TYPE=ext4\nE:ID_FS_LABEL_ENC=my\\x20home\n");

    // A mount point with a blank (octal escape), a bind mount of the same
    // device later, a network share, the loop device.
    WriteFileBytes(root + "/proc/self/mountinfo",
                   "20 1 8:1 / /boot/efi rw,relatime shared:5 - vfat /dev/sda1 rw\n"
                   "21 1 254:0 / /home/my\\040files rw,relatime - ext4 /dev/mapper/vg-home rw\n"
                   "22 1 254:0 /sub /srv rw,relatime - ext4 /dev/mapper/vg-home rw\n"
                   "23 1 0:50 / /net rw - nfs4 server:/export rw\n"
                   "24 1 7:0 / /snap/core rw - squashfs /dev/loop0 ro\n");
    WriteFileBytes(root + "/raw/statvfs.txt",
                   "/boot/efi.block_size=4096\n/boot/efi.blocks=130812\n/boot/efi.free=100000\n/boot/efi.available=100000\n"
                   "/boot/efi.name_max=255\n/home/my files.block_size=4096\n/home/my files.blocks=121965056\n"
                   "/home/my files.free=60000000\n/home/my files.available=55000000\n/home/my files.name_max=255\n");
    std::string log(512, '\0');
    log[1] = static_cast<char>(313 & 0xFF);
    log[2] = static_cast<char>(313 >> 8);
    log[5] = 3;
    log[112] = 77;
    log[128] = 100;
    WriteFileBytes(root + "/raw/storage_queries.txt",
                   "sda.ata_smart_data=!13\nnvme0.nvme_health=" + Hex(log) + "\nsr0.mode_sense_2a=!13\n");
    WriteFileBytes(root + "/raw/storage_sectors.txt", "sda@0+512=!13\n");
    WriteFileBytes(root + "/raw/udisks.txt", "available=0\nerror=The disk service is not running\n");
    return root;
}

}  // namespace

TEST(LinuxStorage, BuiltMachineDrivesPartitionsVolumesAndHealth)
{
    const std::string root = BuildMachine();
    auto host = makeSnapshotHost(root);
    TTorvik_Storage S(nullptr, host.get());
    S.RefreshData();

    ASSERT_EQ(S.PhysicalCount(), 3);  // loop and device-mapper are no drives
    const TDeviceInfo ssd = S.GetPhysInfo(S.FindPhysicalByDevice("sda"));
    EXPECT_EQ(ssd.Model, "CT500MX500SSD1");  // IDENTIFY, not "ATA CT500..."
    EXPECT_EQ(ssd.SerialNumber, "1234E5678ABC");
    EXPECT_EQ(ssd.Revision, "M3CR023");
    EXPECT_EQ(ssd.BusType, uint32_t(btSata));
    EXPECT_EQ(ssd.Size, 976773168ull * 512);
    EXPECT_EQ(ssd.HaId, 0);
    EXPECT_EQ(ssd.Lun, 0);
    EXPECT_EQ(DriveSaysSolidState(ssd), true);  // the drive, not the bridge's flag
    EXPECT_TRUE(ssd.SMARTSupport && ssd.SMARTActive);  // from IDENTIFY alone
    EXPECT_TRUE(ssd.SmartNeedsRights);                 // and no service to ask
    ASSERT_EQ(ssd.Layout.size(), 2u);
    EXPECT_EQ(ssd.Layout[0].Style, psGPT);
    EXPECT_EQ(GuidToText(ssd.Layout[0].GPTType), "C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
    EXPECT_EQ(ssd.Layout[0].Name, "EFI system partition");
    EXPECT_EQ(ssd.Layout[1].StartingOffset, 1050624ll * 512);
    EXPECT_EQ(ssd.Layout[1].Length, 975720448ll * 512);

    const TDeviceInfo nvme = S.GetPhysInfo(S.FindPhysicalByDevice("nvme0n1"));
    EXPECT_EQ(nvme.Model, "Samsung SSD 980 PRO 1TB");
    EXPECT_EQ(nvme.SerialNumber, "S5GXNX0T123456K");
    EXPECT_EQ(nvme.BusType, uint32_t(btNvme));
    EXPECT_EQ(nvme.SmartSource, ssNvmeLog);
    EXPECT_EQ(nvme.Temperature, 40);
    EXPECT_EQ(nvme.PowerOnHours, 100u);
    EXPECT_EQ(nvme.PowerCycles, 77u);
    EXPECT_EQ(nvme.NvmePercentageUsed, 3);
    EXPECT_TRUE(nvme.Layout.empty());

    const TDeviceInfo dvd = S.GetPhysInfo(S.FindPhysicalByDevice("sr0"));
    EXPECT_EQ(dvd.Kind, dikCDROM);
    EXPECT_EQ(dvd.DeviceType, kDeviceTypeDvd);
    EXPECT_EQ(dvd.Model, "HL-DT-ST DVDRAM GH24NSD1");
    EXPECT_EQ(dvd.Revision, "LG00");
    EXPECT_TRUE(dvd.Read_CDR && dvd.Read_CDRW && dvd.Read_DVDROM && dvd.Write_CDR && dvd.Write_DVDRAM);
    EXPECT_FALSE(dvd.Read_DVDRAM);

    // Volumes: each device once, sorted, linked to disk and partition; the
    // device-mapper volume through its member partition.
    ASSERT_EQ(S.LogicalCount(), 2);
    const TDeviceInfo efi = S.GetLogInfoBySign("/boot/efi");
    EXPECT_EQ(efi.FileSystem, "vfat");
    EXPECT_EQ(efi.PhysicalIndex, S.FindPhysicalByDevice("sda"));
    EXPECT_EQ(efi.LayoutIndex, 0);
    EXPECT_EQ(efi.LogicalSize, 130812ull * 4096);
    const TDeviceInfo home = S.GetLogInfoBySign("/home/my files");
    EXPECT_EQ(home.VolumeLabel, "my home");
    EXPECT_EQ(home.LayoutIndex, 1);
    EXPECT_EQ(S.FindPhysical("/home/my files"), S.FindPhysicalByDevice("sda"));
    EXPECT_EQ(S.MountPointsOfDevice("sda"), (std::vector<std::string> {"/boot/efi", "/home/my files"}));
    EXPECT_EQ(S.MountPointsOfDevice("sda1"), std::vector<std::string> {"/boot/efi"});
    EXPECT_TRUE(S.MountPointsOfDevice("nvme0n1").empty());
    EXPECT_EQ(S.FindPhysicalByDevice("sdq"), -1);

    const TDiskInfo info = GetDiskInfo(*host, "/home/my files");
    EXPECT_EQ(info.Capacity, 121965056ll * 4096);
    EXPECT_EQ(info.FreeSpace, 55000000ll * 4096);
    EXPECT_EQ(info.FileSystem, "ext4");
    EXPECT_EQ(GetDiskInfo(*host, "/nowhere").Capacity, 0);

    // Out of range: blank records.
    EXPECT_EQ(S.GetPhysInfo(-1).Model, "");
    EXPECT_EQ(S.GetPhysInfo(S.PhysicalCount()).PhysicalIndex, -1);

    // Without S.M.A.R.T. reading, nothing is asked, IDENTIFY still says.
    TTorvik_Storage quiet(nullptr, host.get());
    quiet.SetSMARTDetect(false);
    quiet.RefreshData();
    const TDeviceInfo q = quiet.GetPhysInfo(quiet.FindPhysicalByDevice("sda"));
    EXPECT_TRUE(q.SMARTSupport && q.SMARTActive);
    EXPECT_FALSE(q.SmartNeedsRights);
    EXPECT_EQ(quiet.GetPhysInfo(quiet.FindPhysicalByDevice("nvme0n1")).SmartSource, ssNone);

    TTorvik_Disk disk(nullptr, host.get());
    disk.SetCurrentDrive("/boot/efi");
    disk.RefreshData();
    EXPECT_EQ(disk.AvailableDisks(), "/boot/efi\n/home/my files\n/srv\n/snap/core\n");
    EXPECT_EQ(disk.FileSystem(), "vfat");
    EXPECT_TRUE(disk.MediaPresent());
    fs::remove_all(root);
}

TEST(LinuxStorage, BrokenTreesGiveEmptyValues)
{
    // A disk that vanished between listing and reading (a folder and nothing
    // in it), lying sizes, a truncated VPD page, and garbage udev lines.
    const std::string root = MakeTempDir("storage-broken");
    fs::create_directories(root + "/sys/block/sdz");
    WriteFileBytes(root + "/sys/block/sdy/size", "not a number\n");
    WriteFileBytes(root + "/sys/block/sdx/size", "8\n");
    WriteFileBytes(root + "/sys/block/sdx/dev", "8:32:9\n");
    WriteFileBytes(root + "/sys/block/sdx/device/vpd_pg89", std::string("\0\x89\0", 3));
    Link("../../../bus/scsi", root + "/sys/block/sdx/device/subsystem");
    WriteFileBytes(root + "/sys/block/sdx/sdx1/partition", "x\n");
    WriteFileBytes(root + "/run/udev/data/b8:32", "E:\nE:=x\nnonsense\nE:ID_PART_TABLE_TYPE\n");
    WriteFileBytes(root + "/proc/self/mountinfo", "garbage\n1 2 3\n30 1 8:32 / / rw - \n");
    WriteFileBytes(root + "/raw/storage_queries.txt", "sdx.ata_identify=zz\nsdx.ata_smart_data=0102\n");
    auto host = makeSnapshotHost(root);
    TTorvik_Storage S(nullptr, host.get());
    S.RefreshData();
    ASSERT_EQ(S.PhysicalCount(), 1);
    EXPECT_EQ(S.GetPhysInfo(0).KernelName, "sdx");
    EXPECT_EQ(S.GetPhysInfo(0).Model, "sdx");
    EXPECT_EQ(S.GetPhysInfo(0).Size, 4096u);
    EXPECT_EQ(S.LogicalCount(), 0);
    fs::remove_all(root);
}

TEST(LinuxStorage, LiveRequestsRefuseUnsafeNamesAndMissingNodes)
{
    // The live backend itself, on names that must never reach /dev.
    linuxhost::RootFs files("/");
    linuxhost::LinuxStorage live({files, false, nullptr});
    for (const char* bad : {"../etc/passwd", "", ".hidden", "sda/../../x", "a b"})
        EXPECT_EQ(live.query(bad, DriveQuery::AtaIdentify).error, EINVAL) << bad;
    EXPECT_EQ(live.readDevice("vintrel-no-such-disk", 0, 512).error, ENOENT);
    EXPECT_EQ(live.query("vintrel-no-such-disk", DriveQuery::ScsiInquiry).error, ENOENT);
    EXPECT_EQ(live.readDevice("sda", 0, 64u << 20).error, EINVAL);  // too large a read
}

TEST(LinuxStorage, KernelTables)
{
    const auto mounts = linuxhost::parseMountInfo(
        "36 35 98:0 /mnt1 /mnt/with\\040blank\\011tab rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
        "37 35 8:1 / / rw - ext4 /dev/sda1\n"
        "short line\n");
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].mountPoint, "/mnt/with blank\ttab");
    EXPECT_EQ(mounts[0].major, 98u);
    EXPECT_EQ(mounts[0].fsType, "ext3");
    EXPECT_EQ(mounts[0].superOptions, "rw,errors=continue");
    EXPECT_TRUE(mounts[1].deviceSource);
    EXPECT_EQ(mounts[1].superOptions, "");

    // Two drives, labels padded differently.
    const auto cd = linuxhost::parseCdromInfo(
        "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\ndrive name:\t\tsr1\tsr0\ndrive speed:\t\t24\t48\n"
        "Can write CD-R:\t\t0\t1\nCan change speed:\t1\t1\nCan read DVD:\t\t1\t0\n\n");
    ASSERT_EQ(cd.size(), 2u);
    EXPECT_EQ(cd.at("sr0").at("Can write CD-R"), "1");
    EXPECT_EQ(cd.at("sr1").at("Can write CD-R"), "0");
    EXPECT_EQ(cd.at("sr1").at("Can read DVD"), "1");
    EXPECT_EQ(cd.at("sr0").at("Can change speed"), "1");
}

TEST(LinuxStorage, PublicRecordingsOfRealMachines)
{
    REQUIRE_SHARED_FIXTURES();
    for (const char* tree : {"procfs-fixtures", "node_exporter-fixtures"}) {
        SCOPED_TRACE(tree);
        const std::string root = SharedFixtures() + "/sysfs_trees/" + tree;
        auto host = makeSnapshotHost(root);
        TTorvik_Storage S(nullptr, host.get());
        S.RefreshData();
        // The disks the tree lists, each with the size it gives.
        std::vector<std::string> expected;
        for (const auto& e : fs::directory_iterator(root + "/sys/block")) {
            const std::string n = e.path().filename().string();
            if (n.rfind("sd", 0) != 0)
                continue;
            const bool hasSize = fs::exists(e.path() / "size");
            const std::string size = hasSize ? ReadFileBytes(e.path().string() + "/size") : "0";
            if (hasSize && std::stoull(size) == 0)
                continue;
            expected.push_back(n);
            const int i = S.FindPhysicalByDevice(n);
            ASSERT_GE(i, 0) << n;
            EXPECT_EQ(S.GetPhysInfo(i).Size, std::stoull(size) * 512) << n;
        }
        std::vector<std::string> found;
        for (int i = 0; i < S.PhysicalCount(); ++i)
            found.push_back(S.GetPhysInfo(i).KernelName);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
    // The udev records of the second tree name its disks' models and serials.
    auto host = makeSnapshotHost(SharedFixtures() + "/sysfs_trees/node_exporter-fixtures");
    const auto devices = host->storage->blockDevices();
    const auto sda = std::find_if(devices.begin(), devices.end(), [](const BlockDevice& d) { return d.name == "sda"; });
    ASSERT_NE(sda, devices.end());
    EXPECT_EQ(sda->major, 8u);
    EXPECT_EQ(sda->udev.at("ID_SERIAL_SHORT"), "2160A0D5FVGG");
    TTorvik_Storage S(nullptr, host.get());
    S.RefreshData();
    const TDeviceInfo d = S.GetPhysInfo(S.FindPhysicalByDevice("sda"));
    EXPECT_EQ(d.Model, "TOSHIBA KSDB4U86");
    EXPECT_EQ(d.SerialNumber, "2160A0D5FVGG");
    EXPECT_EQ(d.NominalMediaRotationRate, 7200);
    EXPECT_EQ(DriveSaysSolidState(d), false);
}
