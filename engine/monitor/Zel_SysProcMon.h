#pragma once
// The system monitor: a worker thread that samples processor times, clocks,
// temperature and power once per interval and keeps the latest values behind
// its lock.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/monitor/Zel_Thread.h"
#include "platform/Host.h"

// One sampled quantity.
struct TSample {
    double Value = 0, Delta = 0, Max = 0, Min = 0, MaxDelta = 0, MinDelta = 0;
    double AccumulatedValue = 0, AccumulatedDelta = 0;
    uint32_t AccumulatedCount = 0;

    void Update(double ANewValue);
    void Clear(bool AOnlyAccumulated = false);
    int64_t RoundValue() const;
    int64_t RoundDelta() const;
    uint64_t RoundUValue() const;  // 0 for negative values
};

struct TSamples {
    std::vector<TSample> Items;

    // Grows the list when `AIndex` is beyond its end.
    void Update(std::size_t AIndex, double ANewValue);
    void Clear() { Items.clear(); }
    void ClearValues(bool AOnlyAccumulated = false);
    std::size_t Count() const { return Items.size(); }
    double Sum() const;
    double SumDelta() const;
    double AverageValue() const;
    double AverageDelta() const;
};

struct TCPURecord {
    uint32_t Number = 0;
    double Usage = 0;  // percent
    uint32_t CurrentClock = 0, CurrentClockNominal = 0, MaxClock = 0;  // MHz
    double _Fraction = 0;
};
using TCPUData = std::vector<TCPURecord>;

struct TSystemSnapshot {
    bool ACPower = false;
    uint8_t BatteryRemaining = 0;
    uint32_t BatterySecondsRemaining = 0, BatteryStatus = 0, MemoryLoad = 0;
    uint64_t FreeMemory = 0, FreePageFile = 0, LimitCommitCharge = 0, CommitCharge = 0;
    uint32_t CPUMaxSpeed = 0, CPUSpeed = 0;
    double CPUUsage = 0, CPUTemp = 0;
    uint32_t ProcessCount = 0, ThreadCount = 0, HandleCount = 0;
};

// The processor performance distribution: per processor its states, each a
// hit count and a percentage of the nominal frequency.
struct TPerfState {
    uint64_t Hits = 0;
    uint32_t Percent = 0;
};
struct TPerfProcessor {
    uint32_t Number = 0;
    std::vector<TPerfState> States;
};
using TPerfDistribution = std::vector<TPerfProcessor>;

// Reads the binary distribution (count, offsets, per-processor state lists;
// 16-byte states with `wideStates`, else 8-byte ones). False on a malformed buffer.
bool ParsePerfDistribution(const std::vector<uint8_t>& buffer, bool wideStates, TPerfDistribution& out);
// The effective clock from two distributions; sets the per-processor clocks
// of `data` (raising them to their nominal clock). -1 when not computable.
double EffectiveClock(const TPerfDistribution& previous, const TPerfDistribution& current, int cpuCount,
                      TCPUData& data);
// Usage from idle time alone: idle deltas in 100-ns units against the elapsed
// milliseconds. Returns the average; leaves `data` and the result alone when
// no time elapsed.
std::optional<double> IdleTimeUsage(const TSamples& idle, const TSample& ticks, TCPUData& data);
// Usage as the busy share of each processor's counted time, for times that
// advance in whole ticks.
std::optional<double> CountedTimeUsage(const TSamples& idle, const TSamples& kernel, const TSamples& user,
                                       TCPUData& data);
// The usage of everything but the measuring process between two samples;
// nothing when they cannot be compared.
std::optional<double> OthersUsage(const platform::OwnUsageSample& before, const platform::OwnUsageSample& after);
// The processor's own temperature among the sensors the system offers; 0 and
// an empty id when there is none.
double ProbeCPUTemperature(const std::vector<platform::TemperatureSensor>& sensors, std::string& chosenId);
// Waits until `intervalMs` have passed since `t0`, in one nap unless it ends
// early; `nap` returns false when the wait is to end (a stop request).
void WaitForNextPass(uint64_t t0, uint32_t intervalMs, const std::function<uint64_t()>& now,
                     const std::function<bool(unsigned)>& nap);

class TSysProcMonThread : public TWorkerThread {
public:
    using TSysProcMonNotifyEvent = std::function<void(TSysProcMonThread&)>;
    using TSysProcMonErrorEvent = std::function<void(TSysProcMonThread&, const std::string&)>;

    // Created paused; the first resume starts it.
    explicit TSysProcMonThread(platform::Host* host = nullptr);
    ~TSysProcMonThread() override;

    uint32_t Interval() const;
    void SetInterval(uint32_t ms);
    using TWorkerThread::SetOnInterval;
    void SetOnInterval(TSysProcMonNotifyEvent handler);
    void SetOnError(TSysProcMonErrorEvent handler);
    bool EvaluateCPUTemp() const;
    void SetEvaluateCPUTemp(bool value);
    bool CPUTempAvailable() const;
    bool PerformanceMeasuring() const;
    void SetPerformanceMeasuring(bool value);
    bool UseSynchronize() const;
    void SetUseSynchronize(bool value);
    bool AutoSuspend() const;
    void SetAutoSuspend(bool value);
    // A sampler for a one-off reading (a report): the overall usage leaves
    // out this process's own work, where the source can tell it.
    void SetExcludeOwnProcess(bool value);

    void CreateSnapshot(TSystemSnapshot& snapshot);
    // A copy of the record of logical processor `index`; an empty record for
    // an index outside the list.
    TCPURecord GetCPURecord(int index);
    int LogicalCPUCount() const { return FCPUCount; }
    // Whether a pass has sampled the system yet, and whether the usage has
    // a value (it needs two samples of the processor times).
    bool SampleAvailable() const;
    bool UsageAvailable() const;

    // One pass on the calling thread, for benchmarks.
    void RunPass();

protected:
    void Execute() override;

private:
    // One sampling pass under the lock; returns the tick count it began at.
    uint64_t Pass(std::vector<std::string>& errors);
    void GetCPUTimes();
    void Refresh();
    void Report(const std::vector<std::string>& errors);
    void RaiseIntervalEvent();

    platform::Host& FHost;
    mutable std::mutex FLock;
    uint32_t FInterval = 1000;
    bool FFirstPass = true;
    TSample FTicks;
    TSamples FCPUIdle, FCPUKernel, FCPUUser;
    TCPUData FCPUData;
    TSample FCPUUsage, FCPUCurClock, FCPUMaxClock;
    std::optional<TPerfDistribution> FCurPerfDistribution, FPrevPerfDistribution;
    std::optional<platform::PowerStatus> FPS;
    int FCPUCount = 0;
    TSample FCPUCycle, FCPUIdleCycle, FCPUTotalTime;
    bool FPerfMeas = true;
    TSample FCPUTemp;
    bool FCPUTempAvailable = false;
    bool FEvalCPUTemp = false;
    std::string FTempSensor;
    TSysProcMonErrorEvent FOnError;
    bool FUseSynchronize = true;
    bool FAutoSuspend = false;
    // Whether this pass and the one before read the processor times; a delta
    // against a missing sample means nothing.
    bool FTimesRead = false, FTimesReadBefore = false;
    bool FExcludeOwn = false;
    std::optional<platform::OwnUsageSample> FOwnSample;
    uint32_t FPasses = 0;
};
