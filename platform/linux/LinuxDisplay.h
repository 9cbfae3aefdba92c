#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/DevicesSource.h"
#include "platform/DisplaySource.h"
#include "platform/linux/HeldReading.h"
#include "platform/linux/LinuxContext.h"
#include "platform/linux/LinuxGpuLibraries.h"
#include "platform/linux/PciIds.h"

namespace platform::linuxhost {

// Finds the processes holding graphics devices open and re-reads only their
// fdinfo files: walking every process's fd folder each second costs far more.
class DrmClientScanner {
public:
    explicit DrmClientScanner(FileReader& files) : files_(files) {}
    std::vector<DrmClientFile> scan();
    // Every process's fd folder is walked again after this many scans, so a
    // process that opens a device later is found.
    static constexpr unsigned kRescanEvery = 10;

private:
    FileReader& files_;
    std::map<int, std::vector<int>> clients_;  // pid: fds on /dev/dri
    std::set<int> walked_;
    unsigned scans_ = 0;
};

// Adds `times` the growth from `first` to `last` to every engine counter of
// `text` (the fdinfo of one client), so that a replayed sequence of samples
// continues past its end at the recorded rate.
std::string extendEngineCounters(const std::string& text, const std::string& first, const std::string& last,
                                 double times);

class LinuxDisplay final : public DisplaySource {
public:
    // `pciClasses`, when given, gives the device source's PCI functions'
    // classes by address when the refresh has them (see
    // DevicesSource::pciClassesIfRead): they are taken from there instead of
    // read again.
    using PciClasses = std::function<std::optional<std::map<std::string, uint32_t>>()>;
    explicit LinuxDisplay(Context ctx, PciClasses pciClasses = {});
    ~LinuxDisplay() override;

    std::optional<std::vector<DisplayAdapterInfo>> adapters() override;
    void holdResults(bool hold) override;
    std::vector<DisplayConnectorInfo> connectors() override;
    std::vector<GpuSensorReading> sensors(const std::string& slot) override;
    bool usageAvailable() override;
    std::optional<GpuUsageSample> usageSample() override;

private:
    struct Card {
        std::string name;    // "card0"
        std::string device;  // its device folder
        std::string slot;    // PCI address, empty for other buses
        std::string driver;
    };
    std::optional<std::vector<DisplayAdapterInfo>> readAdapters();
    std::vector<Card> cards();
    bool liveRoot() const;
    std::optional<NvmlFacts> nvml();
    std::optional<std::vector<VulkanDeviceFacts>> vulkan();
    std::vector<std::string> listedEngines(const Card& card);
    std::vector<uint8_t> memoryRegions(const std::string& slot, const std::string& device, const std::string& driver);
    void addDevices(GpuUsageSample& sample);
    GpuUsageSample liveSample();
    std::optional<GpuUsageSample> replaySample();
    void recordSamples();

    Context ctx_;
    PciClasses pciClasses_;
    PciIds pciIds_;
    RawValues nvmlRaw_, vulkanRaw_, usageRaw_, drmRaw_;
    std::unique_ptr<FileReader> plainFiles_;  // the same machine, never recorded
    std::mutex mutex_;
    std::unique_ptr<DrmClientScanner> scanner_;
    bool nvmlLoaded_ = false, vulkanLoaded_ = false, samplesRecorded_ = false;
    std::optional<NvmlFacts> nvml_;
    std::optional<std::vector<VulkanDeviceFacts>> vulkan_;
    uint64_t replayPass_ = 0;
    HeldReading<std::optional<std::vector<DisplayAdapterInfo>>> adapters_;
    std::map<std::string, std::vector<std::string>> engineCache_;  // by card
};

}  // namespace platform::linuxhost
