// The storage source and component on recorded trees: a small built machine
// with the cases that matter, the public recordings of real machines, and
// the parsers of the kernel's text tables.

#include <gtest/gtest.h>

#include <filesystem>

#include "CountingFiles.h"
#include "StorageTestMachine.h"
#include "TestSupport.h"
#include "engine/storage/Zel_Disk.h"
#include "engine/storage/Zel_Storage.h"
#include "platform/Host.h"
#include "platform/linux/LinuxStorage.h"
#include "platform/linux/RootFs.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The parent folders are made first, since create_symlink fails without them. The target is stored
// as plain text and need not exist, so a test can lay a link that leads nowhere.
void Link(const std::string& target, const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    fs::create_symlink(target, path);
}

}  // namespace

TEST(LinuxStorage, BuiltMachineDrivesPartitionsVolumesAndHealth)
{
    const std::string root = BuildStorageMachine();
    auto host = makeSnapshotHost(root);
    TTorvik_Storage S(nullptr, host.get());
    S.RefreshData();

    ASSERT_EQ(S.PhysicalCount(), 3);  // loop and device-mapper are no drives
    // FindPhysicalByDevice gives -1 for an unknown name and GetPhysInfo answers -1 with a blank
    // record, so a drive that is not found fails the comparisons below instead of reading out of
    // bounds.
    const TDeviceInfo ssd = S.GetPhysInfo(S.FindPhysicalByDevice("sda"));
    EXPECT_EQ(ssd.Model, "WDC WDS500G2B0A-00SM50");  // IDENTIFY, not sysfs' cut "ATA WDC WDS500G2B0A-"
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
    // Sector 1050624 is byte 537919488, or 513 MiB. With the length on the next line the partition
    // ends at sector 976771072, which is 2096 sectors before the end of the drive.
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
    // Reading DVD-RAM is off although writing it is on, so one ability must not be derived from
    // the other.
    EXPECT_FALSE(dvd.Read_DVDRAM);

    // Volumes: each device once, sorted, linked to disk and partition; the
    // device-mapper volume through its member partition.
    ASSERT_EQ(S.LogicalCount(), 2);
    const TDeviceInfo efi = S.GetLogInfoBySign("/boot/efi");
    EXPECT_EQ(efi.FileSystem, "vfat");
    EXPECT_EQ(efi.PhysicalIndex, S.FindPhysicalByDevice("sda"));
    // LayoutIndex points into the Layout of the drive that PhysicalIndex names: 0 is the EFI
    // partition, and 1, expected for the home volume, is the one after it.
    EXPECT_EQ(efi.LayoutIndex, 0);
    EXPECT_EQ(efi.LogicalSize, 130812ull * 4096);
    const TDeviceInfo home = S.GetLogInfoBySign("/home/my files");
    EXPECT_EQ(home.VolumeLabel, "my home");
    EXPECT_EQ(home.LayoutIndex, 1);
    EXPECT_EQ(S.FindPhysical("/home/my files"), S.FindPhysicalByDevice("sda"));
    // A drive's name gathers the mount points of all its partitions, the one behind the
    // device-mapper included; a partition's name gives just its own, and a drive with nothing
    // mounted gives an empty list.
    EXPECT_EQ(S.MountPointsOfDevice("sda"), (std::vector<std::string> {"/boot/efi", "/home/my files"}));
    EXPECT_EQ(S.MountPointsOfDevice("sda1"), std::vector<std::string> {"/boot/efi"});
    EXPECT_TRUE(S.MountPointsOfDevice("nvme0n1").empty());
    EXPECT_EQ(S.FindPhysicalByDevice("sdq"), -1);

    // GetDiskInfo asks the host directly by mount point and needs no refreshed component.
    // 121965056 blocks of 4096 bytes equal 975720448 sectors of 512, the length of the second
    // partition; a path that is no mount point gives a capacity of 0.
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
    // Each entry ends in a newline, the last one too. The list is wider than the component's two
    // volumes: /srv and /snap/core are mounted as well but are not counted there.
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
    // Text that is no number drops sdy, and the empty folder drops sdz; sdx alone has a usable
    // size, 8 sectors or 4096 bytes.
    WriteFileBytes(root + "/sys/block/sdy/size", "not a number\n");
    WriteFileBytes(root + "/sys/block/sdx/size", "8\n");
    WriteFileBytes(root + "/sys/block/sdx/dev", "8:32:9\n");
    // The length is given because the text starts with a NUL, which would otherwise end it at
    // once. Three bytes stop inside the page's four-byte header.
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
    // A path that climbs, an empty name, a leading dot, a slash within and a blank. EINVAL means
    // the name itself was refused; a well-formed name without a device gives ENOENT, as checked
    // below.
    for (const char* bad : {"../etc/passwd", "", ".hidden", "sda/../../x", "a b"})
        EXPECT_EQ(live.query(bad, DriveQuery::AtaIdentify).error, EINVAL) << bad;
    EXPECT_EQ(live.readDevice("vintrel-no-such-disk", 0, 512).error, ENOENT);
    EXPECT_EQ(live.query("vintrel-no-such-disk", DriveQuery::ScsiInquiry).error, ENOENT);
    // 64u << 20 is 67108864 bytes. EINVAL is expected whether or not the machine has an sda, so
    // the size has to be checked before the device is opened.
    EXPECT_EQ(live.readDevice("sda", 0, 64u << 20).error, EINVAL);  // too large a read
}

TEST(LinuxStorage, KernelTables)
{
    // The kernel writes blanks and tabs in paths as octal escapes, \040 and \011, which the parser
    // must undo. The fields before the lone dash vary in number: the first line has master:1, the
    // second has none, so the type is found from the dash and not by counting. A line without the
    // needed fields is dropped.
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
            // A missing size file and a size of 0 differ: without the file the disk is still
            // expected, with size 0, while a file that says 0 leaves it out.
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
        // Only the expected names are sorted, as a directory is listed in no fixed order; the
        // component must deliver its drives in name order by itself.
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

TEST(LinuxStorage, HeldBlockDevicesLastUntilTheLastHoldEnds)
{
    const std::string root = MakeTempDir("storage-held");
    auto addDisk = [&root](const std::string& name) {
        WriteFileBytes(root + "/sys/block/" + name + "/size", "2048\n");
        WriteFileBytes(root + "/sys/block/" + name + "/dev", "8:0\n");
    };
    addDisk("sda");
    linuxhost::RootFs files(root);
    linuxhost::LinuxStorage storage(linuxhost::Context {files, true, nullptr});
    // Holds are counted: two begin here, and the list read under them is kept until both have
    // ended.
    storage.holdResults(true);
    storage.holdResults(true);
    ASSERT_EQ(storage.blockDevices().size(), 1u);
    addDisk("sdb");
    // sdb is already in the tree, yet the held list still answers.
    EXPECT_EQ(storage.blockDevices().size(), 1u);
    storage.holdResults(false);
    EXPECT_EQ(storage.blockDevices().size(), 1u) << "an inner hold ended, the refresh goes on";
    storage.holdResults(false);
    const auto devices = storage.blockDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].name, "sdb");
    EXPECT_EQ(devices[1].attributes.at("size"), "2048");
    fs::remove_all(root);
}

// The block devices read ahead are what a direct read gives and serve the
// next refresh's hold without a reading of its own; asked outside a
// refresh, they are read again.
TEST(LinuxStorage, PrefetchedBlockDevicesServeTheNextHold)
{
    const std::string root = MakeTempDir("storage-prefetch");
    WriteFileBytes(root + "/sys/block/sda/size", "2048\n");
    WriteFileBytes(root + "/sys/block/sda/dev", "8:0\n");
    linuxhost::RootFs files(root);
    // One listing of /sys/block per reading of the block devices.
    CountingFiles counting(files, [](const std::string& path) { return path == "/sys/block"; });
    linuxhost::LinuxStorage storage(linuxhost::Context {counting, true, nullptr});
    const auto direct = storage.blockDevices();
    ASSERT_EQ(direct.size(), 1u);
    ASSERT_EQ(counting.listings.load(), 1);

    storage.prefetch();
    storage.holdResults(true);
    const auto held = storage.blockDevices();
    storage.blockDevices();
    storage.holdResults(false);
    EXPECT_EQ(counting.listings.load(), 2) << "read once, ahead";
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].name, direct[0].name);
    EXPECT_EQ(held[0].major, direct[0].major);
    EXPECT_EQ(held[0].attributes, direct[0].attributes);

    storage.prefetch();
    storage.blockDevices();
    EXPECT_EQ(counting.listings.load(), 4) << "a prefetch read outside a refresh is not used";
    fs::remove_all(root);
}
