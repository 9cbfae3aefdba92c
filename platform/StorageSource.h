#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One partition as the kernel and the device manager know it.
struct BlockPartition {
    std::string name;  // "sda1", "nvme0n1p2"
    uint32_t major = 0, minor = 0;
    // The kernel's own numbers (512-byte sectors); absent when the
    // partition's folder is missing.
    std::optional<uint32_t> number;
    std::optional<uint64_t> startSectors, sizeSectors;
    std::map<std::string, std::string> udev;  // its udev database record
};

// One block device, every attribute as the system gives it.
struct BlockDevice {
    std::string name;  // "sda", "nvme0n1", "dm-0"
    uint32_t major = 0, minor = 0;
    // Text attributes by path below the device's folder ("size", "removable",
    // "queue/rotational", "device/model", "dm/name"), each trimmed.
    std::map<std::string, std::string> attributes;
    std::string subsystem;      // of the device behind it: "scsi", "nvme", "virtio", "mmc", ...
    std::string deviceLink;     // last part of the "device" link: "0:0:0:0", "nvme0", "virtio1"
    std::map<std::string, std::string> udev;
    // Binary attributes of SCSI devices: the standard INQUIRY data and the
    // VPD pages the kernel keeps (0x80 serial, 0x83 names, 0x89 ATA
    // information with the drive's IDENTIFY block).
    std::string inquiry, vpd80, vpd83, vpd89;
    std::vector<BlockPartition> partitions;
    std::vector<std::string> slaves;  // members of a device-mapper or md volume
    std::optional<int64_t> temperatureMilliC;  // the drive's hwmon sensor
};

// One line of the process's mount table.
struct MountEntry {
    uint32_t major = 0, minor = 0;
    std::string root, mountPoint, options, fsType, source, superOptions;
    bool deviceSource = false;  // the source is a device node
};

// statvfs of a mount point.
struct VolumeSpace {
    uint64_t blockSize = 0;  // f_frsize
    uint64_t blocks = 0, freeBlocks = 0, availableBlocks = 0;
    uint64_t flags = 0;      // ST_RDONLY, ST_NOSUID, ...
    uint64_t maxNameLength = 0;
};

// The requests sent to a drive itself; root (or a group with access to the
// device node) only.
enum class DriveQuery {
    AtaIdentify,          // 512 bytes
    AtaSmartData,         // 512 bytes
    AtaSmartThresholds,   // 512 bytes
    NvmeIdentifyController,  // 4096 bytes
    NvmeHealthLog,        // 512 bytes
    ScsiInquiry,          // standard INQUIRY, up to 192 bytes
    ModeSenseCapabilities,  // MODE SENSE(6) page 0x2A, up to 192 bytes
};

struct DriveReply {
    std::string data;  // empty on failure
    int error = 0;     // errno of the failure: EACCES when rights were lacking
};

// What the system's disk service publishes about one drive's health.
struct ServiceSmartAttribute {
    uint8_t id = 0;
    std::string name;
    uint16_t flags = 0;
    int value = -1, worst = -1, threshold = -1;  // -1: not known
    int64_t pretty = 0;
    int prettyUnit = 0;  // 0 unknown, 1 none, 2 milliseconds, 3 sectors, 4 millikelvin
};
struct ServiceDriveHealth {
    std::string device;  // kernel name of the drive's block device: "sda"
    std::string kind;    // "ata" or "nvme"
    bool smartSupported = false, smartEnabled = false, smartFailing = false;
    uint64_t updated = 0;            // seconds since 1970 of the last reading; 0: never
    double temperatureKelvin = 0;
    uint64_t powerOnSeconds = 0;     // ata
    uint64_t powerOnHours = 0;       // nvme
    int attributesFailing = -1;
    std::vector<ServiceSmartAttribute> attributes;
    // NVMe: the controller's critical-warning flags and the health values by
    // the service's names ("percent_used", "total_data_written", "power_cycles", ...).
    std::vector<std::string> criticalWarnings;
    std::map<std::string, uint64_t> nvmeValues;
};
struct ServiceHealthList {
    bool available = false;  // the service answered
    std::string error;
    std::vector<ServiceDriveHealth> drives;
};

// One optical drive column of the kernel's CD-ROM table: row label to value.
using CdromCapabilities = std::map<std::string, std::string>;

class StorageSource {
public:
    virtual ~StorageSource() = default;
    // Vendor and model text of every disk and optical drive, one entry each.
    virtual std::vector<std::string> driveIdentities() = 0;

    // Every block device the kernel lists, in its order.
    virtual std::vector<BlockDevice> blockDevices() = 0;
    // One engine refresh asks for the block devices more than once (the
    // storage area, the system drive's disk); between holdResults(true) and
    // the matching holdResults(false) they are read once and then answered
    // again. Calls nest.
    virtual void holdResults(bool hold) { (void)hold; }
    // Starts reading the block devices on a thread of its own, while the
    // caller goes on; the next blockDevices() within a hold takes them when
    // they are at most a second old.
    virtual void prefetch() {}
    virtual std::vector<MountEntry> mounts() = 0;
    virtual std::optional<VolumeSpace> volumeSpace(const std::string& mountPoint) = 0;
    // The kernel's CD-ROM capability table, by drive name ("sr0").
    virtual std::map<std::string, CdromCapabilities> cdromCapabilities() = 0;

    virtual DriveReply query(const std::string& device, DriveQuery what) = 0;
    // `length` bytes of the device at `offset` (the partition table's sectors).
    virtual DriveReply readDevice(const std::string& device, uint64_t offset, std::size_t length) = 0;
    // Health from the system's disk service, for users without the rights
    // to ask the drive.
    virtual ServiceHealthList serviceHealth() = 0;
};

}  // namespace platform
