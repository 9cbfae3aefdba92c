// A built machine for the storage tests: see StorageTestMachine.h.

#include "StorageTestMachine.h"

#include <filesystem>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string Hex(const std::string& bytes)
{
    static const char* d = "0123456789abcdef";
    std::string out;
    // The unsigned type matters: a plain char above 0x7F may be negative, and c >> 4 would then
    // index before the digits.
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Creates the parent folders first. The target may be absent, since a symbolic link stores only a
// path, and a relative one is resolved from the link's own folder.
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
        // For "12" at word 10, byte 20 gets '2' and byte 21 gets '1'. Shorter texts are filled up
        // with blanks and longer ones are cut to the field.
        b[2 * (firstWord + i)] = padded[2 * i + 1];
        b[2 * (firstWord + i) + 1] = padded[2 * i];
    }
}

}  // namespace

// A machine with a SATA SSD (IDENTIFY in its VPD page, GPT partitions in
// udev, no rights for S.M.A.R.T.), an NVMe drive whose health log was read,
// a DVD writer, a loop device and a device-mapper volume on the SSD.
std::string BuildStorageMachine()
{
    const std::string root = MakeTempDir("storage-tree");
    const std::string sda = root + "/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda";
    // The links are relative so that they resolve inside the temporary root; an absolute /sys
    // target would lead to the host's own devices. This one is made before the folder it points
    // to.
    Link("../devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda", root + "/sys/block/sda");
    Link("../../../0:0:0:0", sda + "/device");
    // Seven steps up from the 0:0:0:0 folder lead to sys. The bus/scsi folder itself is not
    // created, so only the link's text can be read. The path passes through the sda folder, which
    // the device link above has already created.
    Link("../../../../../../../bus/scsi", sda + "/../../subsystem");
    WriteFileBytes(sda + "/dev", "8:0\n");
    // sysfs counts in units of 512 bytes: 976773168 * 512 is about 500 GB.
    WriteFileBytes(sda + "/size", "976773168\n");
    WriteFileBytes(sda + "/removable", "0\n");
    WriteFileBytes(sda + "/queue/rotational", "1\n");  // a bridge that says so wrongly
    WriteFileBytes(sda + "/queue/logical_block_size", "512\n");
    WriteFileBytes(sda + "/../../vendor", "ATA     \n");
    // The SCSI product field holds 16 characters, so the model is cut off here. The full name is
    // only in the IDENTIFY data below.
    WriteFileBytes(sda + "/../../model", "WDC WDS500G2B0A-\n");
    WriteFileBytes(sda + "/../../rev", "023 \n");
    // 256 words of two bytes, low byte first: word w occupies bytes 2 * w and 2 * w + 1.
    std::string identify(512, '\0');
    PutAtaText(identify, 10, 10, "1234E5678ABC");
    PutAtaText(identify, 23, 4, "M3CR023");
    PutAtaText(identify, 27, 20, "WDC WDS500G2B0A-00SM50");
    // Bit 0 of word 82 says that S.M.A.R.T. is supported, and bit 0 of word 85 that it is enabled.
    // The 0x40 in the high bytes of words 83 and 87 sets bit 14 with bit 15 clear, which marks
    // these words as valid.
    identify[2 * 82] = 1;
    identify[2 * 83 + 1] = 0x40;
    identify[2 * 85] = 1;
    identify[2 * 87 + 1] = 0x40;
    identify[2 * 217] = 1;  // solid state
    // The page starts with a 60-byte header that has the page code 0x89 in byte 1; the 512 bytes
    // of IDENTIFY data follow at offset 60.
    std::string vpd(60, '\0');
    vpd[1] = static_cast<char>(0x89);
    WriteFileBytes(sda + "/../../vpd_pg89", vpd + identify);
    // udev names its records after the device number, so "b8:0" has to agree with the content of
    // the dev file above.
    WriteFileBytes(root + "/run/udev/data/b8:0",
                   "E:ID_BUS=ata\nE:ID_ATA=1\nE:ID_ATA_SATA=1\nE:ID_SERIAL_SHORT=1234E5678ABC\nE:ID_PART_TABLE_TYPE=gpt\n");
    // The partitions adjoin: 2048 + 1048576 = 1050624, the start of sda2. Its end at 976771072
    // stays within the disk. The \x20 in the label reaches the file as text, the way udev escapes
    // a blank.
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
    // Model, serial and firmware belong to the controller, one folder above the namespace. The
    // trailing blanks imitate the fixed-width fields of NVMe, so a reader has to trim them.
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
    // Device type 5 is a CD or DVD drive. Vendor, product and revision follow at bytes 8, 16 and
    // 32. Each text is exactly as long as the field it replaces, otherwise the later bytes would
    // shift.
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
    // The same size as sda2, which this volume lies on.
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
    // The keys use the mount point with a real blank, while mountinfo has it as \040, so the
    // escape must be decoded before the lookup. The 121965056 blocks of 4096 bytes equal the
    // 975720448 sectors of the volume. Free and available differ by the blocks that ordinary users
    // cannot have.
    WriteFileBytes(root + "/raw/statvfs.txt",
                   "/boot/efi.block_size=4096\n/boot/efi.blocks=130812\n/boot/efi.free=100000\n/boot/efi.available=100000\n"
                   "/boot/efi.name_max=255\n/home/my files.block_size=4096\n/home/my files.blocks=121965056\n"
                   "/home/my files.free=60000000\n/home/my files.available=55000000\n/home/my files.name_max=255\n");
    std::string log(512, '\0');
    // Bytes 1 and 2 hold the temperature in kelvin, low byte first: 313 is 0x139, stored as 0x39
    // 0x01, about 40 degrees Celsius. Byte 5 is the percentage of life used, and the counters at
    // 112 and 128 are power cycles and hours.
    log[1] = static_cast<char>(313 & 0xFF);
    log[2] = static_cast<char>(313 >> 8);
    log[5] = 3;
    log[112] = 77;
    log[128] = 100;
    // "!13" records a query that failed with error 13, permission denied on Linux. The health log
    // is given as 1024 hex digits.
    WriteFileBytes(root + "/raw/storage_queries.txt",
                   "sda.ata_smart_data=!13\nnvme0.nvme_health=" + Hex(log) + "\nsr0.mode_sense_2a=!13\n");
    // Reading sectors is refused as well, so the partition facts have to come from sysfs and udev.
    WriteFileBytes(root + "/raw/storage_sectors.txt", "sda@0+512=!13\n");
    WriteFileBytes(root + "/raw/udisks.txt", "available=0\nerror=The disk service is not running\n");
    return root;
}

