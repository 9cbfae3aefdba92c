#pragma once
// Physical, optical and logical drives. A logical drive is a mounted block
// device file system; its mount point stands where a drive letter would.

#include "engine/core/Zel_Common.h"
#include "engine/storage/Torvik_Storage.h"

enum TMediaType : int { dtUnknown = 0, dtNotExists, dtRemovable, dtFixed, dtRemote, dtCDROM, dtRAMDisk };

enum TFileFlag : int {
    fsCaseIsPreserved = 0,
    fsCaseSensitive,
    fsUnicodeStoredOnDisk,
    fsPersistentAcls,
    fsFileCompression,
    fsVolumeIsCompressed,
    fsLongFileNames,
    fsEncryptedFileSystemSupport,
    fsObjectIDsSupport,
    fsReparsePointsSupport,
    fsSparseFilesSupport,
    fsDiskQuotasSupport,
};
using TFileFlags = uint32_t;
inline constexpr TFileFlags FileFlagBit(TFileFlag f) { return TFileFlags(1) << f; }

struct TDiskInfo {
    std::string Sign;  // the mount point
    TMediaType MediaType = dtUnknown;
    TFileFlags FileFlags = 0;
    uint32_t SectorsPerCluster = 0, BytesPerSector = 0, FreeClusters = 0, TotalClusters = 0, Serial = 0;
    int64_t Capacity = 0, FreeSpace = 0;
    std::string VolumeLabel, SerialNumber, FileSystem;
    bool ReadOnly = false;
};

// Facts of one mounted file system: nothing but the sign for a mount point
// that is not a mounted block device or not ready.
TDiskInfo GetDiskInfo(platform::Host& host, const std::string& mountPoint);

class TTorvik_Storage : public TTorvik_Component {
public:
    explicit TTorvik_Storage(TTorvik_Component* owner, platform::Host* host = nullptr);
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;

    bool SMARTDetect() const { return FSMARTDetect; }
    void SetSMARTDetect(bool v) { FSMARTDetect = v; }
    // Network file systems are never block devices here, so there is nothing
    // to skip; kept for the callers that set it.
    bool SkipRemoteLogicalDisks() const { return FSkipRemote; }
    void SetSkipRemoteLogicalDisks(bool v) { FSkipRemote = v; }
    int PhysicalCount() const { return static_cast<int>(FPHYS.size()); }
    int LogicalCount() const { return static_cast<int>(FLOG.size()); }

    // A copy; an index outside the array gives a blank record.
    TDeviceInfo GetPhysInfo(int index) const;
    TDeviceInfo GetLogInfo(int index) const;
    TDeviceInfo GetLogInfoBySign(const std::string& mountPoint) const;
    int FindPhysical(const std::string& mountPoint) const;

    // Lookups by the kernel's device name ("sda", "sdb1", "nvme0n1"):
    // the physical drive that holds it, and the mount points of the logical
    // drives on it (the device itself and, for a disk, its partitions).
    int FindPhysicalByDevice(const std::string& kernelName) const;
    std::vector<std::string> MountPointsOfDevice(const std::string& kernelName) const;

    // GetDiskInfo over the devices and mounts of the last refresh; only the
    // free space is asked again.
    TDiskInfo GetDiskInfo(const std::string& mountPoint) const;

    // The disk service's answer when health came from it or was asked of it.
    const std::string& ServiceError() const { return FServiceError; }

    std::vector<TPublishedProperty> PublishedProperties() const override;

private:
    TDeviceInfoArray FPHYS;
    TDeviceInfoArray FLOG;
    bool FSMARTDetect = true;
    bool FSkipRemote = false;
    std::string FServiceError;
    std::vector<platform::BlockDevice> FDevices;
    std::vector<platform::MountEntry> FMounts;
};
