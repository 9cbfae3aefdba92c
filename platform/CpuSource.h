#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct CpuidRegs {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// What the operating system keeps about one logical processor, in the form it
// keeps it: the vendor and brand texts, a generic identifier, the microcode
// revision and the family, model and stepping it decoded itself.
struct ProcessorDescription {
    std::string vendorIdentifier;  // "GenuineIntel"
    std::string nameString;        // the brand text
    std::string identifier;        // "Intel64 Family 6 Model 158 Stepping 10"
    // The microcode revision either as stored bytes or as a text; at most one is set.
    std::vector<uint8_t> updateRevisionBytes;
    std::string updateRevisionText;
    int family = -1, model = -1, stepping = -1;  // -1: not reported
};

// One record of the logical-processor topology: a core or a package with the
// logical processors it holds, or one cache instance with the processors that
// share it.
struct ProcessorRelation {
    enum Kind { Core, Cache, Package };
    Kind kind = Core;
    std::vector<int> processors;
    // Cache records only. Type: 0 unified, 1 instruction, 2 data, 3 trace.
    int cacheLevel = 0;
    int cacheType = 0;
    int ways = 0;  // 255: fully associative
    int lineSize = 0;
    uint64_t sizeBytes = 0;
};

// Processor times since boot in 100-ns units. As on the systems the monitor
// was designed for, the kernel time includes the idle time.
struct ProcessorTimes {
    uint64_t idle = 0, kernel = 0, user = 0;
};

// The whole system's idle time beside this process's own processor time,
// read together with the moment (all in 100-ns units): two of them give the
// usage of everything but the process that measures it.
struct OwnUsageSample {
    uint64_t when = 0, idle = 0, own = 0;
    int processors = 0;
};

struct ProcessorClock {
    int number = 0;           // operating-system number of the processor
    uint32_t maxMhz = 0;
    uint32_t currentMhz = 0;
};

// One temperature reading the system offers. `id` names it for readTemperature.
struct TemperatureSensor {
    enum Kind { Chip, Zone };
    Kind kind = Chip;
    std::string id;
    std::string name;   // chip driver ("k10temp", "coretemp") or zone type ("x86_pkg_temp")
    std::string label;  // channel label ("Tctl", "Package id 0"); empty for zones
    double celsius = 0;
};

// Power status in the usual encoding: acLine 0 offline, 1 online, 255 unknown;
// batteryFlag 1 high, 2 low, 4 critical, 8 charging, 128 no battery, 255
// unknown; batteryPercent 255 unknown; batterySeconds -1 unknown.
struct PowerStatus {
    uint8_t acLine = 255;
    uint8_t batteryFlag = 255;
    uint8_t batteryPercent = 255;
    int64_t batterySeconds = -1;
};

// Counts of the whole system for the monitor's snapshot.
struct SystemCounts {
    uint32_t processCount = 0, threadCount = 0, handleCount = 0;
};

class CpuSource {
public:
    virtual ~CpuSource() = default;
    // False on a processor without the identification instruction (or a
    // recording without a CPUID dump).
    virtual bool hasCpuid() = 0;
    // One engine refresh: between holdResults(true) and the matching
    // holdResults(false) the CPUID answers of each processor are asked once
    // (every component that identifies the machine asks them), and files the
    // monitor found missing are looked for again when a refresh begins.
    // Calls nest.
    virtual void holdResults(bool hold) { (void)hold; }
    // Operating-system numbers of the logical processors this process may run on.
    virtual std::vector<int> logicalProcessors() = 0;
    // Executes CPUID on logical processor `cpu`; only the calling thread is
    // pinned, and its previous affinity is restored afterwards. A negative
    // `cpu` runs it wherever the thread is (a recording answers with its first
    // processor).
    virtual bool cpuid(int cpu, uint32_t leaf, uint32_t subleaf, CpuidRegs& out) = 0;

    // The system's description of processor `cpu`.
    virtual std::optional<ProcessorDescription> processorDescription(int cpu) { return std::nullopt; }
    // The topology records; nothing when the system offers none.
    virtual std::optional<std::vector<ProcessorRelation>> processorRelations() { return std::nullopt; }
    // Starts reading the topology records on a thread of its own, while the
    // caller goes on; the next processorRelations() takes them when they
    // are at most a second old.
    virtual void prefetch() {}
    // Clock measurement: a high-resolution counter (frequency 0 when there is
    // none), the time-stamp counter, and the surroundings of one measurement.
    virtual uint64_t counterFrequency() { return 0; }
    virtual uint64_t counterValue() { return 0; }
    virtual uint64_t timeStampCounter() { return 0; }
    // Pins the calling thread to `cpu` until endClockMeasurement.
    virtual void beginClockMeasurement(int cpu) {}
    virtual void endClockMeasurement() {}
    // Raises the calling thread to the highest priority it may have; false
    // when it could not.
    virtual bool raiseThreadPriority() { return false; }
    virtual void restoreThreadPriority() {}

    // Live readings of the system monitor. Per-processor lists follow the
    // order of logicalProcessors().
    virtual uint64_t tickCountMs() { return 0; }
    virtual bool processorTimes(std::vector<ProcessorTimes>& perProcessor) { return false; }
    virtual bool systemTimes(ProcessorTimes& total) { return false; }
    // True where the times advance in scheduler ticks rather than being
    // measured: an interval's idle time can then be a tick off the elapsed
    // time, so usage is taken as a share of the counted time instead.
    virtual bool timesCountTicks() { return false; }
    virtual bool ownUsageSample(OwnUsageSample& sample) { return false; }
    virtual bool processorClocks(std::vector<ProcessorClock>& perProcessor) { return false; }
    // The processor performance distribution in its binary form (processor
    // count, offsets, per-processor state lists); `wideStates` tells the
    // 16-byte state layout from the 8-byte one. Nothing where the system has none.
    virtual std::optional<std::vector<uint8_t>> performanceDistribution(bool& wideStates) { return std::nullopt; }
    virtual std::vector<TemperatureSensor> temperatureSensors() { return {}; }
    virtual std::optional<double> readTemperature(const std::string& id) { return std::nullopt; }
    virtual std::optional<PowerStatus> powerStatus() { return std::nullopt; }
    virtual std::optional<SystemCounts> systemCounts() { return std::nullopt; }
};

}  // namespace platform
