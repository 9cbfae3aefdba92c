#pragma once
// The performance-counter thread: graphics engine utilisation and memory per
// adapter, engine and process, once per interval.
//
// The system offers no counter library for graphics; its raw figures (the
// DRM clients' engine times in fdinfo, device busy percentages, memory in
// use) are turned into counters named as such a library names them
// (object "GPU Engine", instance pid_P_luid_0xHHHHHHHH_0xLLLLLLLL_phys_N_
// eng_E_engtype_T, counter "Utilization Percentage"), so that adding,
// expanding, collecting and the fold work as they would over one.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/display/Zel_GpuEngines.h"
#include "engine/display/Zel_LUID.h"
#include "engine/monitor/Zel_Thread.h"
#include "platform/Host.h"

// ---- The DRM client statistics of one open file --------------------------

struct TDrmClientStats {
    std::string Driver;
    std::string PDev;  // PCI address of the device, "0000:09:00.0"
    std::optional<uint64_t> ClientId;
    std::map<std::string, uint64_t> EngineNs;        // busy time per engine
    std::map<std::string, uint64_t> EngineCapacity;  // engines of a class (default 1)
    std::map<std::string, uint64_t> Cycles, TotalCycles;
    std::map<std::string, double> EnginePercent;  // the older amdgpu form ("gfx0: 12.5%")
    uint64_t DedicatedBytes = 0, SharedBytes = 0;
};

// The drm-* keys of an fdinfo text; false when the file is no DRM client.
bool ParseDrmFdinfo(const std::string& text, TDrmClientStats& out);

// ---- Counters over the raw samples ----------------------------------------

inline constexpr const char* kGPUEngineObject = "GPU Engine";
inline constexpr const char* kGPUProcessMemoryObject = "GPU Process Memory";
inline constexpr const char* kGPUAdapterMemoryObject = "GPU Adapter Memory";

// "\Object(instance)\Counter" values computed from the last two samples:
// utilisation as a rate between them, memory as the latest value.
class TGPUCounterSet {
public:
    void Collect(const platform::GpuUsageSample& sample);
    std::vector<std::string> Instances(const std::string& object) const;
    // Nothing for a counter that does not exist (the instance is gone).
    std::optional<double> Value(const std::string& object, const std::string& instance,
                                const std::string& counter) const;
    void Reset();
    bool Collected() const { return FHavePrevious; }

private:
    struct Client {
        int pid = 0;
        std::string pdev;
        std::map<std::string, uint64_t> ns, cycles, total;  // the largest values seen
    };
    // The device's list when the sample has it, else the driver's table.
    uint32_t EngineId(const std::string& pdev, const std::string& engine, const std::string& driver);

    bool FHavePrevious = false;
    uint64_t FPreviousNs = 0;
    std::map<std::string, Client> FClients;  // by device and client id
    std::map<std::string, std::map<std::string, uint32_t>> FEngineIds;  // per device
    std::map<std::string, platform::GpuUsageSample::Device> FDevices;
    std::map<std::string, double> FUtilization, FDedicated, FShared, FAdapterDedicated, FAdapterShared;
};

// "pid_P_luid_0xHHHHHHHH_0xLLLLLLLL_phys_N_eng_E_engtype_T" and its
// shorter forms; false when the LUID groups are not hexadecimal.
struct TGPUInstance {
    uint32_t PID = 0;
    TLUID LUID;
    uint32_t Phys = 0;
    uint32_t Engine = 0;
};
bool ParseGPUInstanceName(const std::string& name, TGPUInstance& out);
std::string GPUInstanceName(uint32_t pid, const TLUID& luid, uint32_t phys, uint32_t engine, const std::string& type);

// ---- The thread ---------------------------------------------------------------

struct TPerformanceCounter {
    std::string Path;
    uint32_t Handle = 0;
    double Value = 0;
};

struct TGPUProcess {
    uint32_t ID = 0;
    double Utilization = 0, DedicatedUsage = 0, SharedUsage = 0;
};
struct TGPUProcesses {
    std::vector<TGPUProcess> Items;
    TGPUProcess& Find(uint32_t pid);
    const TGPUProcess* Get(uint32_t pid) const;
};

struct TGPUEngine {
    uint32_t ID = 0;
    double Utilization = 0;
    TGPUProcesses Processes;
};

struct TGPU {
    uint32_t PhysID = 0;
    TLUID LUID;
    double Utilization = 0, DedicatedUsage = 0, SharedUsage = 0;
    std::vector<TGPUEngine> Engines;
};

struct TGPUPerformance {
    bool Active = false;
    bool Available = false;
    std::vector<TGPU> Units;
    double Utilization = 0, DedicatedUsage = 0, SharedUsage = 0;
    TGPUProcesses Processes;
};

// The fold of one pass: instance values into adapters, engines and processes.
// `engineValue` etc. give the value of one instance (0 when it is gone).
void FoldGPU(TGPUPerformance& gpu, std::vector<std::string> engineInstances,
             const std::function<double(const std::string&)>& engineValue,
             const std::vector<std::string>& dedicatedInstances,
             const std::function<double(const std::string&)>& dedicatedValue,
             const std::vector<std::string>& sharedInstances,
             const std::function<double(const std::string&)>& sharedValue,
             const std::vector<std::pair<std::string, double>>& adapterDedicated,
             const std::vector<std::pair<std::string, double>>& adapterShared);
// The largest engine utilisation per adapter and over all adapters.
double UpdateGPUUtilization(TGPUPerformance& gpu);

inline constexpr const char* kGPUEnginePath = "\\GPU Engine(*)\\Utilization Percentage";
inline constexpr const char* kGPUAdapterDedicatedPath = "\\GPU Adapter Memory(*)\\Dedicated Usage";
inline constexpr const char* kGPUAdapterSharedPath = "\\GPU Adapter Memory(*)\\Shared Usage";
inline constexpr const char* kGPUProcessDedicatedPath = "\\GPU Process Memory(*)\\Dedicated Usage";
inline constexpr const char* kGPUProcessSharedPath = "\\GPU Process Memory(*)\\Shared Usage";

class TPerfMonThread : public TWorkerThread {
public:
    using TPerfMonNotifyEvent = std::function<void(TPerfMonThread&)>;

    // Created paused; the first resume starts it.
    explicit TPerfMonThread(platform::Host* host = nullptr);
    ~TPerfMonThread() override;

    // 0, or the error status of the counter library.
    uint32_t AddCounter(const std::string& APath, bool ALocalize = false, bool AAddDef = false);
    void RemoveCounter(const std::string& APath, bool ALocalize = false, bool ARemoveDef = false);
    double ReadCounter(const std::string& APath, bool ALocalize = false);
    bool CounterExists(const std::string& APath, bool ALocalize = false);
    void GetCounterInstances(const std::string& APath, std::vector<std::string>& AList, bool ALocalize = false);
    int CounterCount() const;
    TPerformanceCounter GetCounter(int AIndex) const;

    bool AddGPUMonitoringCounters();
    bool GPUMonitoringActive() const;
    void SetGPUMonitoringActive(bool value);
    bool GPUMonitoringAvailable() const;

    double GPUUtilization();
    TGPU GetGPU(const TLUID& ALUID) const;
    double GetGPUEngineUtilization(const TLUID& ALUID, uint32_t AEID) const;
    double GetGPUProcessUtilization(uint32_t APID) const;
    double GetGPUProcessDedicatedUsage(uint32_t APID) const;
    double GetGPUProcessSharedUsage(uint32_t APID) const;
    bool IsGPUProcess(uint32_t APID) const;

    uint32_t Interval() const;
    void SetInterval(uint32_t ms);
    using TWorkerThread::SetOnInterval;
    void SetOnInterval(TPerfMonNotifyEvent handler);
    bool UseSynchronize() const;
    void SetUseSynchronize(bool value);

    // One pass on the calling thread without its wait, for benchmarks and tests.
    void RunPass();

protected:
    void Execute() override;

private:
    static constexpr uint32_t kPdhNoObject = 0xC0000BB8;
    static constexpr uint32_t kPdhNoCounter = 0xC0000BB9;

    std::string WithMachine(const std::string& path) const;
    uint32_t AddCounterLocked(const std::string& APath, bool AAddDef);
    void RemoveCounterLocked(const std::string& APath, bool ARemoveDef);
    bool CollectLocked();
    void FormatValuesLocked();
    void FoldLocked();
    void BeginPassLocked();
    std::optional<double> CounterValueLocked(const std::string& path) const;

    platform::Host& FHost;
    mutable std::mutex FLock;
    uint32_t FInterval = 1000;
    std::vector<TPerformanceCounter> FList;
    std::vector<std::pair<std::string, bool>> FCL;
    TGPUPerformance FGPU;
    std::vector<std::string> FGPUUIL, FGPUDUIL, FGPUSUIL;
    TGPUCounterSet FCounters;
    bool FUseSynchronize = true;
    uint32_t FNextHandle = 1;
};
