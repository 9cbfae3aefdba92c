/*
 * Gathers the facts of one mounted file system, the current drive: a refresh walks the mount
 * table, then asks GetDiskInfo for the volume's figures.
 */
#include "engine/storage/Zel_Disk.h"

#include "engine/core/TextUtils.h"

void TTorvik_Disk::RefreshData(TScanObjects AScanObjects)
{
    TTorvik_Component::RefreshData(AScanObjects);
    Clear();
    platform::StorageSource& src = *Host().storage;
    for (const auto& m : src.mounts()) {
        // Newlines on both sides make the search match whole lines, so "/home" is not taken as
        // listed because "/home/data" is.
        if (m.deviceSource && ("\n" + FAvailableDisks).find("\n" + m.mountPoint + "\n") == std::string::npos)
            FAvailableDisks += m.mountPoint + "\n";
        if (m.mountPoint == "/")
            FSystemDisk = m.mountPoint;
        if (m.mountPoint == FCurrentDrive && (StartsWith(m.fsType, "nfs") || m.fsType == "cifs" || m.fsType == "smb3"))
            FUNCPath = m.source;
    }
    FInfo = GetDiskInfo(Host(), FCurrentDrive);
    FDA = true;
}

void TTorvik_Disk::Clear()
{
    FAvailableDisks.clear();
    FSystemDisk.clear();
    FUNCPath.clear();
    FInfo = TDiskInfo {};
}
