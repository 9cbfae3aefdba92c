#pragma once
#include <mutex>
#include <optional>

#include "platform/StorageSource.h"
#include "platform/linux/HeldReading.h"
#include "platform/linux/LinuxContext.h"
#include "platform/linux/Prefetched.h"

namespace platform::linuxhost {

class LinuxStorage final : public StorageSource {
public:
    explicit LinuxStorage(Context ctx)
        : ctx_(ctx), queries_(ctx, "storage_queries.txt"), sectors_(ctx, "storage_sectors.txt"),
          space_(ctx, "statvfs.txt"), service_(ctx, "udisks.txt")
    {
    }
    std::vector<std::string> driveIdentities() override;
    std::vector<BlockDevice> blockDevices() override;
    void holdResults(bool hold) override;
    void prefetch() override;
    std::vector<MountEntry> mounts() override;
    std::optional<VolumeSpace> volumeSpace(const std::string& mountPoint) override;
    std::map<std::string, CdromCapabilities> cdromCapabilities() override;
    DriveReply query(const std::string& device, DriveQuery what) override;
    DriveReply readDevice(const std::string& device, uint64_t offset, std::size_t length) override;
    ServiceHealthList serviceHealth() override;

private:
    BlockDevice readBlockDevice(const std::string& name, const std::map<std::string, std::pair<uint32_t, uint32_t>>& stats,
                                const std::vector<std::string>& statNames);
    std::vector<BlockDevice> readBlockDevices();
    Context ctx_;
    RawValues queries_, sectors_, space_, service_;
    // Held, prefetched: under mutex_. Every block device is some thirty
    // files, the storage area's longest step; the prefetch is declared last,
    // as its reading uses the members above.
    std::mutex mutex_;
    HeldReading<std::vector<BlockDevice>> devices_;
    Prefetched<std::vector<BlockDevice>> pending_;
};

// /proc/self/mountinfo, octal escapes decoded.
std::vector<MountEntry> parseMountInfo(const std::string& text);
// /proc/sys/dev/cdrom/info: drive name to (row label to value).
std::map<std::string, CdromCapabilities> parseCdromInfo(const std::string& text);
// A kernel device name that is safe to put into a /dev path.
bool safeDeviceName(const std::string& name);

// The system's disk service on the system bus (DBUS_SYSTEM_BUS_ADDRESS is
// honoured, so tests point it at a private bus).
ServiceHealthList queryDiskService();

}  // namespace platform::linuxhost
