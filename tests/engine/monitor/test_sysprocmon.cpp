// The system monitor: its arithmetic as plain functions, single passes over a
// scripted source, and the thread's life cycle driven by events.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/monitor/Zel_SysProcMon.h"

using platform::ProcessorClock;
using platform::ProcessorTimes;
using platform::TemperatureSensor;

namespace {

// A source whose readings the test writes; the tick count advances by
// `tickStep` on every read.
class TScriptedSource final : public platform::CpuSource {
public:
    std::mutex m;
    std::atomic<uint64_t> tick {5000};
    std::atomic<uint64_t> tickStep {0};
    std::vector<ProcessorTimes> times;
    std::vector<ProcessorClock> clocks;
    std::vector<TemperatureSensor> sensors;
    double temperature = 0;
    bool failTimes = false;
    std::atomic<int> passes {0};
    std::atomic<bool> resumed {false};
    std::atomic<bool> passWhilePaused {false};
    std::atomic<bool> paused {false};

    bool hasCpuid() override { return false; }
    std::vector<int> logicalProcessors() override { return {0, 1, 2, 3}; }
    bool cpuid(int, uint32_t, uint32_t, platform::CpuidRegs&) override { return false; }
    uint64_t tickCountMs() override { return tick.fetch_add(tickStep) + tickStep; }
    bool processorTimes(std::vector<ProcessorTimes>& out) override
    {
        ++passes;
        if (paused && !resumed)
            passWhilePaused = true;
        std::lock_guard lock(m);
        if (failTimes)
            throw std::runtime_error("boom");
        out = times;
        return !times.empty();
    }
    bool processorClocks(std::vector<ProcessorClock>& out) override
    {
        std::lock_guard lock(m);
        out = clocks;
        return !out.empty();
    }
    std::vector<TemperatureSensor> temperatureSensors() override { return sensors; }
    std::optional<double> readTemperature(const std::string& id) override
    {
        std::lock_guard lock(m);
        return id == "pkg" ? std::optional<double>(temperature) : std::nullopt;
    }
    std::optional<platform::PowerStatus> powerStatus() override { return platform::PowerStatus {0, 2, 25, 3600}; }
    std::optional<platform::SystemCounts> systemCounts() override { return platform::SystemCounts {7, 70, 700}; }
    bool ownUsageSample(platform::OwnUsageSample& sample) override
    {
        std::lock_guard lock(m);
        if (!own)
            return false;
        sample = *own;
        return true;
    }
    std::optional<platform::OwnUsageSample> own;
};

class TScriptedMemory final : public platform::MemorySource {
public:
    std::optional<platform::PerformanceInformation> performanceInformation() override
    {
        platform::PerformanceInformation p;
        p.pageSize = 4096;
        p.commitLimit = 2;
        p.commitTotal = 1;
        return p;
    }
    std::optional<platform::MemoryStatus> memoryStatus() override
    {
        platform::MemoryStatus s;
        s.memoryLoad = 42;
        s.availPhys = 1000;
        s.totalPageFile = 9000;
        s.availPageFile = 5000;
        return s;
    }
    std::optional<platform::SystemMemoryInfo> systemInfo() override { return std::nullopt; }
};

struct TMonitorHost {
    platform::Host host;
    TScriptedSource* source;
    TMonitorHost()
    {
        auto s = std::make_unique<TScriptedSource>();
        source = s.get();
        host.cpu = std::move(s);
        host.memory = std::make_unique<TScriptedMemory>();
    }
};

class TLatch {
public:
    void Signal()
    {
        std::lock_guard lock(m_);
        ++count_;
        cv_.notify_all();
    }
    bool WaitFor(int count)
    {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return count_ >= count; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int count_ = 0;
};

void SetIdle(TScriptedSource& s, std::initializer_list<uint64_t> idle)
{
    std::lock_guard lock(s.m);
    s.times.clear();
    for (uint64_t i : idle)
        s.times.push_back({i, i + 1000, 500});
}

}  // namespace

TEST(SysProcMonSample, Arithmetic)
{
    TSample s;
    for (double v : {10.0, 4.0, 7.0})
        s.Update(v);
    EXPECT_EQ(s.Value, 7);
    EXPECT_EQ(s.Delta, 3);
    EXPECT_EQ(s.Max, 10);
    EXPECT_EQ(s.Min, 4);
    EXPECT_EQ(s.MaxDelta, 10);  // the first update counts from 0
    EXPECT_EQ(s.MinDelta, -6);
    EXPECT_EQ(s.AccumulatedValue, 21);
    EXPECT_EQ(s.AccumulatedDelta, 7);
    EXPECT_EQ(s.AccumulatedCount, 3u);
    s.Clear(true);
    EXPECT_EQ(s.Value, 7);
    EXPECT_EQ(s.AccumulatedCount, 0u);
    s.Clear();
    EXPECT_EQ(s.Value, 0);
    s.Update(2.5);
    EXPECT_EQ(s.RoundValue(), 2);  // halves to even
    s.Update(-3.5);
    EXPECT_EQ(s.RoundValue(), -4);
    EXPECT_EQ(s.RoundDelta(), -6);
    EXPECT_EQ(s.RoundUValue(), 0u);

    TSamples list;
    list.Update(2, 6);
    EXPECT_EQ(list.Count(), 3u);
    list.Update(0, 3);
    EXPECT_EQ(list.Sum(), 9);
    EXPECT_EQ(list.AverageValue(), 3);
    list.Update(0, 6);
    EXPECT_EQ(list.SumDelta(), 9);
    EXPECT_EQ(list.AverageDelta(), 3);
    list.ClearValues();
    EXPECT_EQ(list.Sum(), 0);
    EXPECT_EQ(TSamples().AverageValue(), 0);
}

TEST(SysProcMonUsage, IdleTimeFormula)
{
    TSamples idle;
    TCPUData data(4);
    for (std::size_t i = 0; i < 4; ++i) {
        idle.Update(i, 1e9);
        idle.Update(i, 1e9 + 9'000'000);  // 0.9 s idle of 1 s
    }
    TSample ticks;
    ticks.Update(5000);
    ticks.Update(6000);
    const auto usage = IdleTimeUsage(idle, ticks, data);
    ASSERT_TRUE(usage);
    EXPECT_DOUBLE_EQ(*usage, 10);
    for (const auto& r : data)
        EXPECT_DOUBLE_EQ(r.Usage, 10);
    // Idle time a tick longer than the interval is 0 %, not -1 %; a fully
    // busy processor is 100 %.
    idle.Update(0, idle.Items[0].Value + 10'100'000);
    idle.Update(1, idle.Items[1].Value);
    EXPECT_DOUBLE_EQ(*IdleTimeUsage(idle, ticks, data), (0.0 + 100 + 10 + 10) / 4);
    EXPECT_DOUBLE_EQ(data[0].Usage, 0);
    EXPECT_DOUBLE_EQ(data[1].Usage, 100);
    TSample still;
    still.Update(5000);
    still.Update(5000);
    EXPECT_FALSE(IdleTimeUsage(idle, still, data));
}

TEST(SysProcMonUsage, CountedTimeFormula)
{
    // Ticks of 100,000 units: idle, kernel (without idle) and user per
    // processor over one interval.
    const double t = 100'000;
    struct Case {
        double idle, kernel, user, usage;
    } cases[] = {
        {50 * t, 1 * t, 0, 100.0 / 51},  // one tick in 51
        {51 * t, 0, 0, 0},               // a tick more than the interval is still idle
        {50 * t, 10 * t, 15 * t, 100.0 / 3},
        {0, 49 * t, 0, 100},
        {0, 0, 0, 0},  // nothing counted on this one
    };
    TSamples idle, kernel, user;
    TCPUData data(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        idle.Update(i, 1e9);
        kernel.Update(i, 2e9);
        user.Update(i, 3e9);
        idle.Update(i, 1e9 + cases[i].idle);
        kernel.Update(i, 2e9 + cases[i].kernel);
        user.Update(i, 3e9 + cases[i].user);
    }
    const auto usage = CountedTimeUsage(idle, kernel, user, data);
    ASSERT_TRUE(usage);
    double sum = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_NEAR(data[i].Usage, cases[i].usage, 1e-9) << i;
        sum += cases[i].usage;
    }
    EXPECT_NEAR(*usage, sum / std::size(cases), 1e-9);

    // A counter that went back counts nothing rather than a negative share.
    kernel.Update(0, 0);
    CountedTimeUsage(idle, kernel, user, data);
    EXPECT_EQ(data[0].Usage, 0);
    // An interval in which no processor counted a tick tells nothing.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        idle.Update(i, idle.Items[i].Value);
        kernel.Update(i, kernel.Items[i].Value);
        user.Update(i, user.Items[i].Value);
    }
    EXPECT_FALSE(CountedTimeUsage(idle, kernel, user, data));
}

TEST(SysProcMonUsage, OthersLeaveOutTheMeasuringProcess)
{
    using S = platform::OwnUsageSample;
    // 100 ms on 4 processors is 4,000,000 units of capacity.
    const S start {1'000'000, 50'000'000, 2'000'000, 4};
    struct Case {
        S end;
        std::optional<double> usage;
    } cases[] = {
        {{2'000'000, 52'000'000, 3'000'000, 4}, 25.0},  // 1 idle, 1 ours: a quarter is others'
        {{2'000'000, 54'000'000, 2'000'000, 4}, 0.0},
        {{2'000'000, 50'000'000, 2'000'000, 4}, 100.0},
        {{2'000'000, 53'000'000, 3'500'000, 4}, 0.0},  // a tick over the capacity is 0, not below
        {{2'000'000, 52'000'000, 3'000'000, 3}, std::nullopt},  // a processor went away
        {{1'000'000, 52'000'000, 3'000'000, 4}, std::nullopt},  // no time passed
        {{2'000'000, 40'000'000, 3'000'000, 4}, std::nullopt},  // the idle total went back
    };
    for (const auto& c : cases)
        EXPECT_EQ(OthersUsage(start, c.end), c.usage) << c.end.idle << " " << c.end.own << " " << c.end.processors;
    EXPECT_FALSE(OthersUsage(S {}, S {}));

    // A sampler that leaves itself out reports the others' share; the
    // per-processor figures still come from the processor times.
    TMonitorHost h;
    TScriptedSource& s = *h.source;
    TSysProcMonThread t(&h.host);
    t.SetExcludeOwnProcess(true);
    SetIdle(s, {1'000'000, 1'000'000, 1'000'000, 1'000'000});
    s.own = start;
    t.RunPass();
    SetIdle(s, {10'000'000, 6'000'000, 1'000'000, 11'000'000});
    s.own = cases[0].end;
    s.tick = s.tick + 1000;
    t.RunPass();
    TSystemSnapshot snap;
    t.CreateSnapshot(snap);
    EXPECT_DOUBLE_EQ(snap.CPUUsage, 25);
    EXPECT_DOUBLE_EQ(t.GetCPURecord(1).Usage, 50);
    // A source that cannot tell its own share leaves the per-processor mean.
    s.own.reset();
    SetIdle(s, {19'000'000, 11'000'000, 1'000'000, 21'000'000});
    s.tick = s.tick + 1000;
    t.RunPass();
    t.CreateSnapshot(snap);
    EXPECT_DOUBLE_EQ(snap.CPUUsage, (10.0 + 50 + 100 + 0) / 4);
}

TEST(SysProcMonClock, DistributionClock)
{
    auto dist = [](std::initializer_list<std::pair<uint64_t, uint32_t>> states) {
        TPerfProcessor p;
        for (auto [hits, percent] : states)
            p.States.push_back({hits, percent});
        return TPerfDistribution {p};
    };
    TCPUData data(1);
    data[0].MaxClock = 3000;
    data[0].CurrentClockNominal = 2000;
    const auto before = dist({{1000, 100}, {500, 120}});
    const auto after = dist({{1600, 100}, {900, 120}});  // 600 and 400 hits
    EXPECT_DOUBLE_EQ(EffectiveClock(before, after, 1, data), 3240);
    EXPECT_EQ(data[0].CurrentClock, 3240u);
    data[0].CurrentClockNominal = 3500;
    EffectiveClock(before, after, 1, data);
    EXPECT_EQ(data[0].CurrentClock, 3500u);  // raised to the nominal clock
    // Counters that went back count as no hits; a third state or a missing
    // processor makes it not computable.
    EXPECT_EQ(EffectiveClock(after, before, 1, data), -1);
    EXPECT_EQ(EffectiveClock(before, dist({{1, 100}, {2, 100}, {3, 100}}), 1, data), -1);
    EXPECT_EQ(EffectiveClock(before, after, 2, data), -1);

    // The binary form: count, offsets, then number, state count and states.
    auto buffer = [](bool wide, uint8_t percent) {
        std::vector<uint8_t> b(8 + 8 + 2 * (wide ? 16 : 8), 0);
        const uint32_t one = 1, offset = 8, number = 5, states = 2;
        std::memcpy(&b[0], &one, 4);
        std::memcpy(&b[4], &offset, 4);
        std::memcpy(&b[8], &number, 4);
        std::memcpy(&b[12], &states, 4);
        const std::size_t stride = wide ? 16 : 8;
        const uint64_t hits = 600;
        std::memcpy(&b[16], &hits, wide ? 8 : 4);
        b[16 + (wide ? 8 : 4)] = percent;
        b[16 + stride + (wide ? 8 : 4)] = 50;
        return b;
    };
    TPerfDistribution d;
    ASSERT_TRUE(ParsePerfDistribution(buffer(true, 120), true, d));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].Number, 5u);
    EXPECT_EQ(d[0].States[0].Hits, 600u);
    EXPECT_EQ(d[0].States[0].Percent, 120u);
    ASSERT_TRUE(ParsePerfDistribution(buffer(false, 120), false, d));
    EXPECT_EQ(d[0].States[0].Percent, 100u);  // the short form caps at 100
    auto cut = buffer(true, 100);
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(ParsePerfDistribution(cut, true, d));
    EXPECT_FALSE(ParsePerfDistribution({1, 0}, true, d));
}

TEST(SysProcMonTemperature, ProcessorSensorOfTheSystem)
{
    using K = TemperatureSensor;
    const K tctl {K::Chip, "tctl", "k10temp", "Tctl", 61};
    const K tdie {K::Chip, "tdie", "k10temp", "Tdie", 51};
    const K core {K::Chip, "core", "coretemp", "Core 0", 45};
    const K package {K::Chip, "pkg", "coretemp", "Package id 0", 47};
    const K zone {K::Zone, "zone", "x86_pkg_temp", "", 46};
    const K arm {K::Zone, "arm", "cpu-thermal", "", 39};
    const K cold {K::Zone, "cold", "x86_pkg_temp", "", 0};
    struct {
        std::vector<K> sensors;
        const char* id;
        double t;
    } rows[] = {
        {{tctl, tdie, zone}, "tdie", 51}, {{tctl, zone}, "tctl", 61},  {{core, package, zone}, "pkg", 47},
        {{core, zone}, "zone", 46},       {{arm}, "arm", 39},          {{cold}, "", 0},
        {{}, "", 0},
    };
    for (const auto& r : rows) {
        std::string id = "stale";
        EXPECT_DOUBLE_EQ(ProbeCPUTemperature(r.sensors, id), r.t) << r.id;
        EXPECT_EQ(id, r.id);
    }
}

TEST(SysProcMonTiming, NextPassAfterTheInterval)
{
    struct {
        uint64_t passMs;
        uint64_t minStart, maxStart;
        int naps;
    } rows[] = {
        {1250, 1250, 1250, 0},  // a long pass is followed at once
        {30, 1000, 1000, 1},    // a short one by one nap for the rest
        {1000, 1000, 1000, 0},
    };
    for (const auto& r : rows) {
        uint64_t now = r.passMs;
        int naps = 0;
        WaitForNextPass(0, 1000, [&] { return now; },
                        [&](unsigned ms) {
                            ++naps;
                            now += ms;
                            return true;
                        });
        EXPECT_GE(now, r.minStart) << r.passMs;
        EXPECT_LE(now, r.maxStart) << r.passMs;
        EXPECT_EQ(naps, r.naps) << r.passMs;
    }
    // A nap that wakes early sleeps on for what is left.
    uint64_t now = 30;
    std::vector<unsigned> asked;
    WaitForNextPass(0, 1000, [&] { return now; },
                    [&](unsigned ms) {
                        asked.push_back(ms);
                        now += asked.size() == 1 ? 400 : ms;
                        return true;
                    });
    EXPECT_EQ(asked, (std::vector<unsigned> {970, 570}));
    now = 0;
    int naps = 0;
    WaitForNextPass(0, 1000, [&] { return now; }, [&](unsigned) { return ++naps < 3; });
    EXPECT_EQ(naps, 3);  // ends when the nap says so (termination)
}

TEST(SysProcMonPass, ReadingsOfTwoPasses)
{
    TMonitorHost h;
    TScriptedSource& s = *h.source;
    {
        std::lock_guard lock(s.m);
        s.clocks = {{0, 4000, 3000}, {1, 4800, 3100}, {2, 4000, 1200}, {3, 4000, 800}};
        s.sensors = {{TemperatureSensor::Zone, "pkg", "x86_pkg_temp", "", 40}};
        s.temperature = 44.5;
    }
    TSysProcMonThread t(&h.host);
    EXPECT_EQ(t.LogicalCPUCount(), 4);
    EXPECT_FALSE(t.SampleAvailable());
    t.SetEvaluateCPUTemp(true);
    EXPECT_TRUE(t.CPUTempAvailable());

    SetIdle(s, {1'000'000, 1'000'000, 1'000'000, 1'000'000});
    s.tick = 10'000;
    t.RunPass();
    EXPECT_TRUE(t.SampleAvailable());
    EXPECT_FALSE(t.UsageAvailable());  // one sample has no usage yet
    TSystemSnapshot snap;
    t.CreateSnapshot(snap);
    EXPECT_EQ(snap.CPUUsage, 0);
    EXPECT_EQ(snap.CPUSpeed, 3000u);
    EXPECT_EQ(snap.CPUMaxSpeed, 4800u);  // the highest maximum of any processor
    EXPECT_DOUBLE_EQ(snap.CPUTemp, 44.5);

    // One second later: idle 0.9 s, 0.5 s, 0 s and 1 s.
    SetIdle(s, {10'000'000, 6'000'000, 1'000'000, 11'000'000});
    s.tick = 11'000;
    t.RunPass();
    EXPECT_TRUE(t.UsageAvailable());
    t.CreateSnapshot(snap);
    EXPECT_DOUBLE_EQ(snap.CPUUsage, (10.0 + 50 + 100 + 0) / 4);
    EXPECT_DOUBLE_EQ(t.GetCPURecord(0).Usage, 10);
    EXPECT_DOUBLE_EQ(t.GetCPURecord(2).Usage, 100);
    EXPECT_EQ(t.GetCPURecord(1).Number, 1u);
    EXPECT_EQ(t.GetCPURecord(1).CurrentClock, 3100u);
    EXPECT_EQ(t.GetCPURecord(1).MaxClock, 4800u);
    EXPECT_EQ(t.GetCPURecord(4).Number, 0u);  // beyond the list: an empty record
    EXPECT_EQ(t.GetCPURecord(-1).MaxClock, 0u);
    EXPECT_FALSE(snap.ACPower);
    EXPECT_EQ(snap.BatteryRemaining, 25);
    EXPECT_EQ(snap.BatteryStatus, 2u);
    EXPECT_EQ(snap.BatterySecondsRemaining, 3600u);
    EXPECT_EQ(snap.MemoryLoad, 42u);
    EXPECT_EQ(snap.FreeMemory, 1000u);
    EXPECT_EQ(snap.CommitCharge, 4096u);  // the performance figures win over the memory status
    EXPECT_EQ(snap.LimitCommitCharge, 8192u);
    EXPECT_EQ(snap.FreePageFile, 5000u);
    EXPECT_EQ(snap.ProcessCount, 7u);
    EXPECT_EQ(snap.ThreadCount, 70u);
    EXPECT_EQ(snap.HandleCount, 700u);

    // A pass that cannot read the times reports it and keeps the usage.
    std::vector<std::string> errors;
    t.SetOnError([&](TSysProcMonThread&, const std::string& m) { errors.push_back(m); });
    t.SetUseSynchronize(false);
    {
        std::lock_guard lock(s.m);
        s.failTimes = true;
        s.temperature = 50;
    }
    s.tick = 12'000;
    t.RunPass();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "TSysProcMonThread.GetCPUTimes: boom");
    t.CreateSnapshot(snap);
    EXPECT_DOUBLE_EQ(snap.CPUUsage, 40);
    EXPECT_DOUBLE_EQ(snap.CPUTemp, 50);  // the rest of the pass went on
    // The next good pass has no previous sample to compare with.
    {
        std::lock_guard lock(s.m);
        s.failTimes = false;
    }
    SetIdle(s, {20'000'000, 7'000'000, 1'000'000, 21'000'000});
    s.tick = 13'000;
    t.RunPass();
    t.CreateSnapshot(snap);
    EXPECT_DOUBLE_EQ(snap.CPUUsage, 40);
}

TEST(SysProcMonPass, NoSensorMeansNoTemperature)
{
    TMonitorHost h;
    TSysProcMonThread t(&h.host);
    t.SetEvaluateCPUTemp(true);
    EXPECT_FALSE(t.CPUTempAvailable());
    t.RunPass();
    TSystemSnapshot snap;
    t.CreateSnapshot(snap);
    EXPECT_EQ(snap.CPUTemp, 0);
}

TEST(SysProcMonThread, EventAfterEveryPassButTheFirst)
{
    TMonitorHost h;
    h.source->tickStep = 1000;  // every wait is over at once
    SetIdle(*h.source, {1, 2, 3, 4});
    TSysProcMonThread t(&h.host);
    std::vector<int> passesAtEvent;
    TLatch done;
    int syncCalls = 0;
    t.SetSynchronizer([&](const std::function<void()>& call) {
        ++syncCalls;
        call();
    });
    t.SetOnInterval([&](TSysProcMonThread& T) {
        passesAtEvent.push_back(h.source->passes);
        if (passesAtEvent.size() == 3) {
            T.Terminate();
            done.Signal();
        }
    });
    EXPECT_TRUE(t.Suspended());
    EXPECT_EQ(h.source->passes, 0);  // created paused
    t.Resume();
    ASSERT_TRUE(done.WaitFor(1));
    ASSERT_TRUE(t.WaitFor(20000));
    EXPECT_EQ(passesAtEvent, (std::vector<int> {2, 3, 4}));
    EXPECT_EQ(syncCalls, 3);
}

TEST(SysProcMonThread, PauseTakesEffectBetweenPasses)
{
    TMonitorHost h;
    TScriptedSource& s = *h.source;
    s.tickStep = 1000;
    SetIdle(s, {1, 2, 3, 4});
    TSysProcMonThread t(&h.host);
    t.SetUseSynchronize(false);
    TLatch events;
    std::atomic<int> count {0};
    t.SetOnInterval([&](TSysProcMonThread& T) {
        if (++count == 1) {
            // Paused from its own event: the pass is over, the next waits.
            s.paused = true;
            T.Suspend();
        }
        if (count == 3)
            T.Terminate();
        events.Signal();
    });
    t.Resume();
    ASSERT_TRUE(events.WaitFor(1));
    // While paused the lock is free.
    TSystemSnapshot snap;
    t.CreateSnapshot(snap);
    s.resumed = true;
    t.Resume();
    ASSERT_TRUE(events.WaitFor(3));
    ASSERT_TRUE(t.WaitFor(20000));
    EXPECT_FALSE(s.passWhilePaused);
}

TEST(SysProcMonThread, StopEndsAWaitingOrPausedThread)
{
    {
        // The clock stands still: the thread naps in 100 ms steps until told to end.
        TMonitorHost h;
        TSysProcMonThread t(&h.host);
        t.SetOnInterval([&](TSysProcMonThread&) {});
        t.Resume();
        while (h.source->passes == 0)
            std::this_thread::yield();
        t.Stop();
        EXPECT_TRUE(t.Finished());
        EXPECT_EQ(h.source->passes, 1);
    }
    {
        TMonitorHost h;
        h.source->tickStep = 1000;
        TSysProcMonThread t(&h.host);
        t.SetUseSynchronize(false);
        TLatch paused;
        t.SetOnInterval([&](TSysProcMonThread& T) {
            T.Suspend();
            paused.Signal();
        });
        t.Resume();
        ASSERT_TRUE(paused.WaitFor(1));
        // As the main window stops it: detach, terminate, resume, wait.
        t.SetOnInterval(std::function<void()>());
        t.Terminate();
        t.Resume();
        EXPECT_TRUE(t.WaitFor(20000));
    }
    {
        // Never started: nothing to wait for.
        TMonitorHost h;
        TSysProcMonThread t(&h.host);
        EXPECT_TRUE(t.WaitFor(0));
    }
}

TEST(SysProcMonThread, AutoSuspendPausesAfterEachEvent)
{
    TMonitorHost h;
    h.source->tickStep = 1000;
    TSysProcMonThread t(&h.host);
    t.SetUseSynchronize(false);
    t.SetAutoSuspend(true);
    TLatch events;
    t.SetOnInterval([&](TSysProcMonThread&) { events.Signal(); });
    t.Resume();
    ASSERT_TRUE(events.WaitFor(1));
    // It paused itself after the event; a resume brings exactly one more pass.
    while (!t.Suspended())
        std::this_thread::yield();
    const int passes = h.source->passes;
    EXPECT_EQ(passes, 2);
    t.Resume();
    ASSERT_TRUE(events.WaitFor(2));
    while (!t.Suspended())
        std::this_thread::yield();
    EXPECT_EQ(h.source->passes, 3);
    t.Stop();
}
