// The performance-counter thread over DRM client statistics: the fdinfo
// parser on the forms drivers print, the counters and the fold on sample
// sequences, and the recorded machine with two graphics cards replayed.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include "TestSupport.h"
#include "engine/monitor/Zel_PerfMon.h"

namespace {

std::string AmdClient(int clientId, uint64_t gfxNs, uint64_t computeNs = 0, const char* pdev = "0000:03:00.0")
{
    return "pos:\t0\nflags:\t02100002\nmnt_id:\t25\ndrm-driver:\tamdgpu\ndrm-pdev:\t" + std::string(pdev) +
           "\ndrm-client-id:\t" + std::to_string(clientId) + "\ndrm-memory-vram:\t1024 KiB\ndrm-memory-gtt: \t2 MiB\n" +
           "drm-engine-gfx:\t" + std::to_string(gfxNs) + " ns\ndrm-engine-compute:\t" + std::to_string(computeNs) +
           " ns\n";
}

platform::GpuUsageSample Sample(uint64_t timeNs, std::vector<platform::DrmClientFile> clients)
{
    platform::GpuUsageSample s;
    s.timeNs = timeNs;
    s.clients = std::move(clients);
    return s;
}

constexpr uint64_t kSecond = 1000000000;

class SampleDisplay final : public platform::DisplaySource {
public:
    std::deque<platform::GpuUsageSample> samples;
    bool usageAvailable() override { return true; }
    std::optional<platform::GpuUsageSample> usageSample() override
    {
        if (samples.empty())
            return std::nullopt;
        auto s = samples.front();
        samples.pop_front();
        return s;
    }
};

TLUID Luid(int bus) { return MakeAdapterLUID(0, bus, 0, 0); }

}  // namespace

TEST(DrmFdinfo, FormsOfTheDrivers)
{
    TDrmClientStats s;
    // amdgpu on 6.1: a blank before the tab of the gtt and cpu lines.
    ASSERT_TRUE(ParseDrmFdinfo("pos:\t0\nflags:\t02100002\ndrm-driver:\tamdgpu\ndrm-pdev:\t0000:0A:00.0\n"
                               "drm-client-id:\t12\ndrm-memory-vram:\t4096 KiB\ndrm-memory-gtt: \t1024 KiB\n"
                               "drm-memory-cpu: \t0 KiB\ndrm-engine-gfx:\t123456 ns\ndrm-engine-enc_1:\t7 ns\n",
                               s));
    EXPECT_EQ(s.PDev, "0000:0a:00.0");
    EXPECT_EQ(s.ClientId, 12u);
    EXPECT_EQ(s.EngineNs.at("gfx"), 123456u);
    EXPECT_EQ(s.EngineNs.at("enc_1"), 7u);
    EXPECT_EQ(s.DedicatedBytes, 4096u * 1024);
    EXPECT_EQ(s.SharedBytes, 1024u * 1024);

    // i915 with an engine class of two engines.
    ASSERT_TRUE(ParseDrmFdinfo("drm-driver: i915\ndrm-pdev: 0000:00:02.0\ndrm-client-id: 3\n"
                               "drm-engine-render: 900 ns\ndrm-engine-video: 50 ns\ndrm-engine-capacity-video: 2\n",
                               s));
    EXPECT_EQ(s.EngineCapacity.at("video"), 2u);
    EXPECT_EQ(s.EngineNs.count("capacity-video"), 0u);

    // xe counts cycles; resident memory is the figure in use.
    ASSERT_TRUE(ParseDrmFdinfo("drm-driver:\txe\ndrm-pdev:\t0000:03:00.0\ndrm-cycles-rcs:\t500\n"
                               "drm-total-cycles-rcs:\t2000\ndrm-total-vram0:\t8 MiB\ndrm-resident-vram0:\t6 MiB\n",
                               s));
    EXPECT_EQ(s.Cycles.at("rcs"), 500u);
    EXPECT_EQ(s.TotalCycles.at("rcs"), 2000u);
    EXPECT_EQ(s.DedicatedBytes, 6u << 20);

    // amdgpu on 5.14 to 5.18, before the common keys.
    ASSERT_TRUE(ParseDrmFdinfo("pdev:\t0000:03:00.0\npasid:\t32769\nvram mem:\t2048 kB\ngtt mem:\t0 kB\n"
                               "gfx0:\t 12.50%\ncomp_1.0.0:\t 0.00%\n",
                               s));
    EXPECT_EQ(s.Driver, "amdgpu");
    EXPECT_DOUBLE_EQ(s.EnginePercent.at("gfx0"), 12.5);
    EXPECT_EQ(s.DedicatedBytes, 2048u * 1024);

    // Files that are no DRM client.
    EXPECT_FALSE(ParseDrmFdinfo("pos:\t0\nflags:\t02004002\nmnt_id:\t13\neventfd-count:                0\n", s));
    EXPECT_FALSE(ParseDrmFdinfo("", s));
    EXPECT_FALSE(ParseDrmFdinfo("drm-engine-gfx: 99999999999999999999999999 ns\n", s));
}

TEST(GPUCounters, RatesBetweenSamples)
{
    TGPUCounterSet c;
    // Engines are numbered per device in the order of the driver's engine
    // classes: gfx 0, compute 1.
    auto util = [&](int pid, const char* engine, uint32_t id = 0, int bus = 3) {
        return c.Value(kGPUEngineObject, GPUInstanceName(uint32_t(pid), Luid(bus), 0, id, engine),
                       "Utilization Percentage");
    };
    // Two processes, one of them holding its client in two files; a half
    // second apart.
    c.Collect(Sample(10 * kSecond, {{100, 5, AmdClient(1, 1000)}, {100, 6, AmdClient(1, 1000)}, {200, 4, AmdClient(2, 0)}}));
    EXPECT_EQ(util(100, "gfx"), 0.0);  // no earlier sample: a value of 0
    c.Collect(Sample(10 * kSecond + kSecond / 2,
                     {{100, 5, AmdClient(1, 1000 + kSecond / 10)},
                      {100, 6, AmdClient(1, 1000 + kSecond / 10)},
                      {200, 4, AmdClient(2, kSecond / 5)}}));
    EXPECT_NEAR(*util(100, "gfx"), 20.0, 1e-9);  // counted once, not twice
    EXPECT_NEAR(*util(200, "gfx"), 40.0, 1e-9);
    EXPECT_EQ(c.Instances(kGPUEngineObject).size(), 4u);  // gfx and compute of both

    // The counter steps back (a client reset), then catches up: idle, not
    // negative and not a burst. Process 200 ends.
    c.Collect(Sample(11 * kSecond, {{100, 5, AmdClient(1, 500)}}));
    EXPECT_EQ(*util(100, "gfx"), 0.0);
    EXPECT_FALSE(util(200, "gfx").has_value());
    c.Collect(Sample(11 * kSecond + kSecond / 2, {{100, 5, AmdClient(1, 1000 + kSecond / 10 + kSecond / 4)}}));
    EXPECT_NEAR(*util(100, "gfx"), 50.0, 1e-9);

    // A busier figure than the time allows is capped.
    c.Collect(Sample(12 * kSecond, {{100, 5, AmdClient(1, 10 * kSecond)}}));
    EXPECT_EQ(*util(100, "gfx"), 100.0);

    // Memory and device figures.
    EXPECT_EQ(*c.Value(kGPUProcessMemoryObject, "pid_100_luid_0x00000000_0x00000300_phys_0", "Dedicated Usage"),
              1024.0 * 1024);
    auto s = Sample(13 * kSecond, {});
    s.deviceBusyPercent["0000:03:00.0"] = 37;
    s.deviceMemoryUsed["0000:03:00.0"] = {5000, 6000};
    c.Collect(s);
    // The whole device's figure comes after the driver's engines.
    const auto device = static_cast<uint32_t>(DriverEngineNames("amdgpu").size());
    ASSERT_TRUE(util(0, kDeviceEngineName, device));
    EXPECT_EQ(*util(0, kDeviceEngineName, device), 37.0);
    EXPECT_EQ(*c.Value(kGPUAdapterMemoryObject, "luid_0x00000000_0x00000300_phys_0", "Shared Usage"), 6000.0);
}

TEST(GPUFold, EnginesAdaptersAndProcesses)
{
    const TLUID a = Luid(3), b = Luid(4);
    const std::map<std::string, double> values = {
        {GPUInstanceName(100, a, 0, 0, "gfx"), 30}, {GPUInstanceName(200, a, 0, 0, "gfx"), 25},
        {GPUInstanceName(200, a, 0, 1, "dma"), 10}, {GPUInstanceName(300, b, 0, 0, "render"), 70},
    };
    std::vector<std::string> names;
    for (const auto& [n, v] : values)
        names.push_back(n);
    names.push_back(GPUInstanceName(400, b, 0, 0, "render"));  // ended since the expansion: 0
    auto value = [&](const std::string& n) { return values.count(n) ? values.at(n) : 0.0; };
    auto none = [](const std::string&) { return 0.0; };
    TGPUPerformance gpu;
    FoldGPU(gpu, names, value, {"pid_200_luid_0x00000000_0x00000300_phys_0"}, [](const std::string&) { return 4096.0; },
            {}, none, {{"luid_0x00000000_0x00000300_phys_0", 8192.0}}, {});
    EXPECT_EQ(UpdateGPUUtilization(gpu), 70.0);
    ASSERT_EQ(gpu.Units.size(), 2u);
    const TGPU& ua = gpu.Units[0].LUID == a ? gpu.Units[0] : gpu.Units[1];
    ASSERT_EQ(ua.Engines.size(), 2u);
    EXPECT_EQ(ua.Engines[0].ID, 0u);
    EXPECT_EQ(ua.Engines[0].Utilization, 55.0);
    EXPECT_EQ(ua.Engines[1].Utilization, 10.0);
    EXPECT_EQ(ua.Utilization, 55.0);
    EXPECT_EQ(ua.DedicatedUsage, 8192.0);  // the adapter's own figure replaces the sum
    EXPECT_EQ(gpu.Processes.Get(200)->Utilization, 35.0);
    EXPECT_EQ(gpu.Processes.Get(200)->DedicatedUsage, 4096.0);
    EXPECT_EQ(gpu.Processes.Get(400)->Utilization, 0.0);

    // A second fold keeps adapters and engines and zeroes them first.
    FoldGPU(gpu, {}, value, {}, none, {}, none, {}, {});
    EXPECT_EQ(UpdateGPUUtilization(gpu), 0.0);
    EXPECT_EQ(gpu.Units.size(), 2u);
    EXPECT_TRUE(gpu.Processes.Items.empty());

    TGPUInstance in;
    ASSERT_TRUE(ParseGPUInstanceName("pid_1234_luid_0x00000000_0x0000D1F2_phys_0_eng_3_engtype_Copy", in));
    EXPECT_EQ(in.PID, 1234u);
    EXPECT_EQ(in.LUID.HighPart, 0);
    EXPECT_EQ(in.LUID.LowPart, 0xD1F2u);
    EXPECT_EQ(in.Engine, 3u);
    EXPECT_FALSE(ParseGPUInstanceName("pid_1_luid_0xZZ000000_0x00000000_phys_0", in));
}

TEST(PerfMonThread, CountersAndPassesOverASource)
{
    platform::Host host;
    auto source = std::make_unique<SampleDisplay>();
    SampleDisplay* s = source.get();
    host.display = std::move(source);
    TPerfMonThread pm(&host);
    EXPECT_TRUE(pm.CounterExists(kGPUEnginePath));
    EXPECT_FALSE(pm.CounterExists("\\Processor(*)\\% Processor Time"));
    EXPECT_EQ(pm.AddCounter("\\GPU Engine(*)\\Nothing"), 0xC0000BB9u);
    // Adding the counters takes a first sample for their instances; each
    // pass then measures the two samples it collects.
    for (uint64_t t : {1, 2, 3, 4, 5})
        s->samples.push_back(Sample(t * kSecond, {{100, 5, AmdClient(1, t * t * kSecond / 10, 0, "0000:03:00.0")},
                                                  {300, 7, AmdClient(9, t * kSecond / 2, 0, "0000:04:00.0")}}));
    ASSERT_TRUE(pm.AddGPUMonitoringCounters());
    pm.SetGPUMonitoringActive(true);
    pm.RunPass();
    EXPECT_NEAR(pm.GPUUtilization(), 50.0, 1e-6);  // (9 - 4) / 10 of a second
    pm.RunPass();
    EXPECT_TRUE(pm.GPUMonitoringAvailable());
    EXPECT_NEAR(pm.GPUUtilization(), 90.0, 1e-6);  // (25 - 16) / 10
    EXPECT_NEAR(pm.GetGPU(Luid(3)).Utilization, 90.0, 1e-6);
    EXPECT_NEAR(pm.GetGPU(Luid(4)).Utilization, 50.0, 1e-6);
    EXPECT_EQ(pm.GetGPU(Luid(9)).Utilization, 0.0);
    EXPECT_TRUE(pm.GetGPU(Luid(9)).Engines.empty());
    EXPECT_NEAR(pm.GetGPUProcessUtilization(300), 50.0, 1e-6);
    EXPECT_TRUE(pm.IsGPUProcess(100));
    EXPECT_FALSE(pm.IsGPUProcess(999));
    EXPECT_NEAR(pm.ReadCounter(kGPUEnginePath), 140.0, 1e-6);  // every engine summed
    EXPECT_EQ(pm.GetGPUProcessDedicatedUsage(100), 1024.0 * 1024);
}

TEST(PerfMonReplay, UtilisationMovesAsRecorded)
{
    auto host = platform::makeSnapshotHost(TestFixtures() + "/machines/desktop-amd-intel-gpu");
    TPerfMonThread pm(host.get());
    ASSERT_TRUE(pm.CounterExists(kGPUEnginePath));
    ASSERT_TRUE(pm.AddGPUMonitoringCounters());
    pm.SetGPUMonitoringActive(true);
    const TLUID amd = MakeAdapterLUID(0, 3, 0, 0), intel = MakeAdapterLUID(0, 0, 2, 0);
    std::vector<double> seen;
    for (int pass = 0; pass < 5; ++pass) {
        pm.RunPass();
        pm.GPUUtilization();
        seen.push_back(pm.GetGPU(amd).Utilization);
        EXPECT_NEAR(pm.GetGPU(intel).Utilization, 50.0, 1e-6) << pass;  // video, two engines
    }
    // Adding the counters took the first recorded sample; each pass measures
    // the next two, and the sequence repeats past its end at the recorded
    // rates: gfx of the game (80 %, then 60 %) and the compositor (10 %,
    // then 13.3 %) tops the device's own figure (52 %, 71 %).
    EXPECT_NEAR(seen[0], 90.0, 1e-6);
    EXPECT_NEAR(seen[1], 73.333, 1e-3);
    EXPECT_NEAR(seen[2], 90.0, 1e-6);
    EXPECT_NEAR(seen[3], 73.333, 1e-3);
    // gfx is the driver's first engine.
    EXPECT_NEAR(pm.GetGPUEngineUtilization(amd, 0), 90.0, 1e-6);
}

TEST(PerfMonThread, LifeCycleWithReadersOnAnotherThread)
{
    auto host = platform::makeSnapshotHost(TestFixtures() + "/machines/desktop-amd-intel-gpu");
    auto* pm = new TPerfMonThread(host.get());
    pm->SetInterval(5);
    pm->SetUseSynchronize(false);
    ASSERT_TRUE(pm->AddGPUMonitoringCounters());
    pm->SetGPUMonitoringActive(true);
    std::atomic<int> events {0};
    pm->SetOnInterval([&](TPerfMonThread& t) {
        t.GPUUtilization();
        ++events;
    });
    // Paused until resumed: no event.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(events.load(), 0);
    pm->Resume();
    double top = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events.load() < 20 && std::chrono::steady_clock::now() < until) {
        top = std::max(top, pm->GPUUtilization());
        (void)pm->GetGPU(MakeAdapterLUID(0, 3, 0, 0));
        if (events.load() % 5 == 2) {
            pm->Suspend();
            pm->Resume();
        }
    }
    EXPECT_GE(events.load(), 20);
    EXPECT_GT(top, 0.0);
    pm->SetOnInterval(TPerfMonThread::TPerfMonNotifyEvent());
    pm->Terminate();
    EXPECT_TRUE(pm->WaitFor(8000));
    delete pm;
}
