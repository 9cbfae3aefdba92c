#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/CpuSource.h"
#include "platform/CpuidDump.h"
#include "platform/Files.h"
#include "platform/linux/LinuxContext.h"
#include "platform/linux/Prefetched.h"

namespace platform::linuxhost {

// Parses the kernel's CPU list syntax ("0-3,5,7-8").
std::vector<int> parseCpuList(const std::string& text);
// Parses the kernel's CPU mask syntax ("00000000,00000003").
std::vector<int> parseCpuMask(const std::string& text);

// /proc/cpuinfo, one description per "processor" block. `architecture` is the
// uname machine; it picks the prefix of the generic identifier.
std::map<int, ProcessorDescription> parseCpuInfo(const std::string& text, const std::string& architecture);
// "cpu MHz" of every processor block, rounded.
std::map<int, uint32_t> parseCpuInfoMhz(const std::string& text);

// /proc/stat: the "cpuN" lines and the "cpu" total, converted from clock ticks
// (`userHz` per second) into 100-ns units. False when no line was understood.
bool parseProcStat(const std::string& text, long userHz, std::map<int, ProcessorTimes>& perCpu,
                   ProcessorTimes& total);

// Processor times `intervals` recorded intervals after the first of two
// samples taken one interval apart (the growth of each time stays the same).
ProcessorTimes extendTimes(const ProcessorTimes& first, const ProcessorTimes& second, double intervals);

// A sysfs cache size ("32K", "1M", "512") in bytes; 0 when not understood.
uint64_t parseCacheSize(const std::string& text);

// The power status from the uevent properties of every power supply.
PowerStatus powerStatusFromSupplies(const std::vector<std::map<std::string, std::string>>& supplies);

class LinuxCpu final : public CpuSource {
public:
    // Live: the instruction itself. Replay: raw/cpuid.txt of the recording.
    explicit LinuxCpu(Context ctx);

    bool hasCpuid() override;
    void holdResults(bool hold) override;
    std::vector<int> logicalProcessors() override;
    bool cpuid(int cpu, uint32_t leaf, uint32_t subleaf, CpuidRegs& out) override;

    std::optional<ProcessorDescription> processorDescription(int cpu) override;
    std::optional<std::vector<ProcessorRelation>> processorRelations() override;
    void prefetch() override;

    uint64_t counterFrequency() override;
    uint64_t counterValue() override;
    uint64_t timeStampCounter() override;
    void beginClockMeasurement(int cpu) override;
    void endClockMeasurement() override;
    bool raiseThreadPriority() override;
    void restoreThreadPriority() override;

    uint64_t tickCountMs() override;
    bool processorTimes(std::vector<ProcessorTimes>& perProcessor) override;
    bool systemTimes(ProcessorTimes& total) override;
    // /proc/stat counts USER_HZ ticks.
    bool timesCountTicks() override { return true; }
    // Live only: a recording replays the usage it recorded.
    bool ownUsageSample(OwnUsageSample& sample) override;
    bool processorClocks(std::vector<ProcessorClock>& perProcessor) override;
    std::vector<TemperatureSensor> temperatureSensors() override;
    std::optional<double> readTemperature(const std::string& id) override;
    std::optional<PowerStatus> powerStatus() override;
    std::optional<SystemCounts> systemCounts() override;

    // Every leaf and subleaf of every logical processor, as `cpuid -r` prints.
    CpuidDump dumpAll();

private:
    std::string architecture();
    std::optional<std::vector<ProcessorRelation>> readRelations();
    // Two samples of the processor times, taken while recording, so that a
    // replay can show the usage the machine had.
    void recordTimeSamples();
    bool replayTimes(std::map<int, ProcessorTimes>& perCpu, ProcessorTimes& total);
    bool readStat(std::map<int, ProcessorTimes>& perCpu, ProcessorTimes& total);

    // A recording's CPUID dump, parsed when first asked for (or by the
    // readings ahead): at the host's making it held back those readings by a
    // millisecond or two.
    const CpuidDump& dump();

    Context ctx_;
    std::once_flag dumpParsed_;
    CpuidDump dump_;
    RawValues session_;
    RawValues times_;
    RawValues clock_;

    std::mutex mutex_;
    // Replay: the processor times follow the tick count the monitor read last.
    uint64_t firstTick_ = 0, lastTick_ = 0;
    bool haveTick_ = false;
    uint64_t virtualNs_ = 0;
    double replayTscMhz_ = 0;
    bool replayClockLoaded_ = false;
    // Live, while recording a clock measurement: the first and last pair of
    // counter and time-stamp values.
    uint64_t lastCounter_ = 0;
    bool measuring_ = false;
    uint64_t pairFirstNs_ = 0, pairFirstTsc_ = 0, pairLastNs_ = 0, pairLastTsc_ = 0;
    int pairs_ = 0;
    std::vector<unsigned char> savedAffinity_;
    bool affinitySaved_ = false;
    int savedPolicy_ = 0;
    int savedPriority_ = 0;
    bool priorityRaised_ = false;

    std::map<int, uint32_t> maxMhz_;  // cpuinfo_max_freq does not change
    bool maxMhzLoaded_ = false;
    std::map<int, uint32_t> cpuInfoMhz_;  // without cpufreq: read once
    bool cpuInfoMhzLoaded_ = false;
    std::set<std::string> sensorIds_;
    // Processors without a frequency driver file, until the next refresh.
    std::set<int> noCurFreq_;

    std::mutex cpuidLock_;
    int holds_ = 0;
    std::map<std::tuple<int, uint32_t, uint32_t>, std::optional<CpuidRegs>> heldCpuid_;

    // Read ahead: a few hundred small files of every processor's topology
    // and caches (4 ms on 15 processors), the longest step of the CPU area,
    // which the refresh waits for. Under relationsLock_; declared last, as
    // the reading uses the members above.
    std::mutex relationsLock_;
    Prefetched<std::optional<std::vector<ProcessorRelation>>> pendingRelations_;
};

}  // namespace platform::linuxhost
