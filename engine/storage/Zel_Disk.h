#pragma once
// Volume facts of one mounted file system (the current drive).

#include "engine/storage/Zel_Storage.h"

class TTorvik_Disk : public TTorvik_Component {
public:
    using TTorvik_Component::TTorvik_Component;
    void RefreshData(TScanObjects AScanObjects = kAllScanObjects) override;
    void Clear() override;
    // The drive whose volume facts are reported: a mount point here; "/"
    // until set.
    const std::string& CurrentDrive() const { return FCurrentDrive; }
    void SetCurrentDrive(const std::string& drive) { FCurrentDrive = drive; }

    // The mount points of block-device file systems, one a line.
    const std::string& AvailableDisks() const { return FAvailableDisks; }
    const std::string& SystemDisk() const { return FSystemDisk; }
    const std::string& Drive() const { return FInfo.Sign; }
    bool MediaPresent() const { return FInfo.Capacity > 0; }
    TMediaType MediaType() const { return FInfo.MediaType; }
    TFileFlags FileFlags() const { return FInfo.FileFlags; }
    const std::string& FileSystem() const { return FInfo.FileSystem; }
    uint32_t FreeClusters() const { return FInfo.FreeClusters; }
    uint32_t TotalClusters() const { return FInfo.TotalClusters; }
    int64_t FreeSpace() const { return FInfo.FreeSpace; }
    int64_t Capacity() const { return FInfo.Capacity; }
    const std::string& SerialNumber() const { return FInfo.SerialNumber; }
    const std::string& VolumeLabel() const { return FInfo.VolumeLabel; }
    uint32_t SectorsPerCluster() const { return FInfo.SectorsPerCluster; }
    uint32_t BytesPerSector() const { return FInfo.BytesPerSector; }
    // The network source of a mounted share; none for local file systems.
    const std::string& UNCPath() const { return FUNCPath; }

private:
    std::string FCurrentDrive = "/";
    std::string FAvailableDisks;
    std::string FSystemDisk;
    std::string FUNCPath;
    TDiskInfo FInfo;
};
