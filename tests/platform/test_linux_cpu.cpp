// The Linux processor source: its parsers on real /proc samples, and its
// readings from built machine trees.

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "CountingFiles.h"
#include "TestSupport.h"
#include "engine/monitor/Zel_SysProcMon.h"
#include "platform/Host.h"
#include "platform/linux/LinuxCpu.h"
#include "platform/linux/RootFs.h"

using namespace platform;
using namespace platform::linuxhost;

namespace {

// Tests feed text straight to the free parser functions, or build a machine's files and ask a
// CpuSource about them through a Host, a LinuxCpu or, for usage, the system monitor. Times are
// compared in units of 100 ns, with the kernel time containing the idle time. Built trees live in
// a temporary folder owned by TTree, while recorded machines come from the fixtures. Usage needs
// two readings with time between them, so those tests read, wait or work, and read again. The last
// tests wrap the file reader in a counter to prove how often files are read, which depends on the
// order of prefetch() and the asks.
std::map<std::string, long long> VmstatTicks(const std::string& text)
{
    std::map<std::string, long long> ticks;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto end = text.find('\n', pos);
        const std::string line = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        char* rest = nullptr;
        const long long n = std::strtoll(line.c_str(), &rest, 10);
        // When a line has no leading number, strtoll leaves rest at the start of the line, so
        // blank or purely textual lines are skipped instead of being stored with a count of zero.
        if (rest == line.c_str())
            continue;
        std::string key = rest;
        // The text after the number becomes the key without its leading spaces, so "  4500 idle
        // cpu ticks" is stored as "idle cpu ticks" with 4500. If only spaces follow, the search
        // gives npos and the whole key is erased.
        key.erase(0, key.find_first_not_of(' '));
        ticks[key] = n;
    }
    return ticks;
}

// Writes the given files below a fresh temporary folder and opens a snapshot host on it. Keys are
// paths relative to the machine's root, without a leading slash. The folder lives as long as the
// object, so a reference from cpu() must not outlive it.
struct TTree {
    std::string dir;
    std::unique_ptr<Host> host;
    explicit TTree(const std::map<std::string, std::string>& files)
    {
        dir = MakeTempDir("linuxcpu");
        for (const auto& [path, content] : files)
            WriteFileBytes(dir + "/" + path, content);
        host = makeSnapshotHost(dir);
    }
    ~TTree()
    {
        // The host goes before its folder, because members would otherwise be destroyed only after
        // this body, when the files are already gone.
        host.reset();
        std::filesystem::remove_all(dir);
    }
    CpuSource& cpu() { return *host->cpu; }
};

}  // namespace

TEST(LinuxCpu, ProcStatSamplesAgreeWithVmstat)
{
    REQUIRE_SHARED_FIXTURES();
    int compared = 0;
    for (const auto& e : std::filesystem::directory_iterator(SharedFixtures() + "/proc_stat_meminfo")) {
        const std::string path = e.path().string();
        if (e.path().extension() != ".stat")
            continue;
        SCOPED_TRACE(path);
        // Cuts the five characters of ".stat", so the sample's vmstat partner can be found under
        // the same base name.
        const std::string base = path.substr(0, path.size() - 5);
        std::map<int, ProcessorTimes> perCpu;
        ProcessorTimes total;
        ASSERT_TRUE(parseProcStat(ReadFileBytes(path), 100, perCpu, total));
        // The lookups below use operator[], so a label missing from the vmstat text counts as 0
        // ticks and shows up as a mismatch rather than an exception.
        auto t = VmstatTicks(ReadFileBytes(base + ".vmstat-s.txt"));
        // 100 ticks per second: one tick is 100000 units of 100 ns.
        EXPECT_EQ(total.idle, uint64_t(t["idle cpu ticks"] + t["IO-wait cpu ticks"]) * 100000);
        EXPECT_EQ(total.user, uint64_t(t["non-nice user cpu ticks"] + t["nice user cpu ticks"]) * 100000);
        // The kernel time includes the idle time, so total.idle is added to the system, interrupt,
        // softirq and stolen ticks. Code that wants the busy time has to subtract it again.
        EXPECT_EQ(total.kernel, uint64_t(t["system cpu ticks"] + t["IRQ cpu ticks"] + t["softirq cpu ticks"] +
                                         t["stolen cpu ticks"]) * 100000 + total.idle);
        // The processors add up to the total (within a tick each).
        uint64_t idle = 0;
        for (const auto& [cpu, times] : perCpu)
            idle += times.idle;
        // The allowance is two ticks for each processor: with 4 processors the sums may differ by
        // 800000 units, which is 80 ms.
        EXPECT_NEAR(static_cast<double>(idle), static_cast<double>(total.idle), perCpu.size() * 2 * 100000.0);
        EXPECT_FALSE(perCpu.empty());
        ++compared;
    }
    // Fixes the number of samples, so that a folder with missing or renamed files cannot pass by
    // comparing nothing.
    EXPECT_EQ(compared, 12);
    std::map<int, ProcessorTimes> none;
    ProcessorTimes total;
    // None of these lines is a usable processor line: one is another counter, one has no processor
    // number and one has too few fields. The parse must then report failure.
    EXPECT_FALSE(parseProcStat("intr 1 2 3\ncpux 1 2\ncpu0 1\n", 100, none, total));
    // Counts beyond any real uptime saturate instead of wrapping.
    ASSERT_TRUE(parseProcStat("cpu0 1 0 18446744073709551615 18446744073709551615 0 0 0 0\n", 100, none, total));
    EXPECT_EQ(none.at(0).idle, UINT64_MAX);
    // The kernel time adds system and idle ticks, both already at the limit here, so the addition
    // has to saturate as well as the conversion from ticks.
    EXPECT_EQ(none.at(0).kernel, UINT64_MAX);
}

TEST(LinuxCpu, CpuListsMasksAndSizes)
{
    EXPECT_EQ(parseCpuList("0-3,5,7-8\n"), (std::vector<int> {0, 1, 2, 3, 5, 7, 8}));
    EXPECT_EQ(parseCpuList(""), std::vector<int> {});
    // A range that runs backwards yields no processors; it is not turned round.
    EXPECT_EQ(parseCpuList("3-1"), std::vector<int> {});
    // The words are 32 bits of hexadecimal each, the highest first. In the middle word 00070000
    // sets bits 16 to 18, and 32 processors lie below it, which gives 48 to 50.
    EXPECT_EQ(parseCpuMask("00000000,00070000,00000007\n"), (std::vector<int> {0, 1, 2, 48, 49, 50}));
    EXPECT_EQ(parseCpuMask("0003"), (std::vector<int> {0, 1}));
    EXPECT_EQ(parseCpuMask("zz"), std::vector<int> {});
    // One empty word voids the whole mask, since the positions of the words above it would be
    // uncertain.
    EXPECT_EQ(parseCpuMask("1,,2"), std::vector<int> {});
    EXPECT_EQ(parseCacheSize("32K"), 32768u);
    EXPECT_EQ(parseCacheSize("1M\n"), 1048576u);
    EXPECT_EQ(parseCacheSize("512"), 512u);
    // An unknown unit gives 0 rather than the bare number 12, which would pass for a size in
    // bytes.
    EXPECT_EQ(parseCacheSize("12Q"), 0u);
    EXPECT_EQ(parseCacheSize(""), 0u);
}

TEST(LinuxCpu, CpuinfoDescriptions)
{
    const std::string text = "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
                             "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: 10\n"
                             "microcode\t: 0xf4\ncpu MHz\t\t: 4299.998\n\n"
                             "processor\t: 1\nvendor_id\t: AuthenticAMD\ncpu family\t: 25\nmodel\t\t: 33\n"
                             "stepping\t: unknown\n\n"
                             "garbage without colon\nprocessor : x\n";
    const auto d = parseCpuInfo(text, "x86_64");
    // The last block has "x" for its processor number and makes no entry, and the line without a
    // colon does no harm.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.at(0).identifier, "Intel64 Family 6 Model 158 Stepping 10");
    EXPECT_EQ(d.at(0).nameString, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    EXPECT_EQ(d.at(0).updateRevisionText, "0xf4");
    EXPECT_EQ(d.at(0).model, 158);
    EXPECT_EQ(d.at(1).stepping, -1);
    EXPECT_EQ(d.at(1).identifier, "");  // no stepping, no identifier
    // The prefix of the identifier depends on the machine name given by the caller as well as on
    // the vendor: the same Intel block reads "Intel64" for x86_64, "x86" for i686, and has no
    // identifier for aarch64.
    EXPECT_EQ(parseCpuInfo(text, "i686").at(0).identifier, "x86 Family 6 Model 158 Stepping 10");
    EXPECT_EQ(parseCpuInfo(text, "aarch64").at(0).identifier, "");
    // The clock is rounded, not cut: 4299.998 becomes 4300. Processor 1 has no "cpu MHz" line and
    // is left out of the map instead of being listed with 0.
    EXPECT_EQ(parseCpuInfoMhz(text), (std::map<int, uint32_t> {{0, 4300}}));
}

TEST(LinuxCpu, PowerSupplies)
{
    using Map = std::map<std::string, std::string>;
    const Map mains {{"POWER_SUPPLY_TYPE", "Mains"}, {"POWER_SUPPLY_ONLINE", "1"}};
    const Map mainsOff {{"POWER_SUPPLY_TYPE", "Mains"}, {"POWER_SUPPLY_ONLINE", "0"}};
    const Map charging {{"POWER_SUPPLY_TYPE", "Battery"},        {"POWER_SUPPLY_STATUS", "Charging"},
                        {"POWER_SUPPLY_ENERGY_NOW", "30000000"}, {"POWER_SUPPLY_ENERGY_FULL", "50000000"},
                        {"POWER_SUPPLY_POWER_NOW", "10000000"},  {"POWER_SUPPLY_CAPACITY", "60"}};
    const Map discharging {{"POWER_SUPPLY_TYPE", "Battery"},        {"POWER_SUPPLY_STATUS", "Discharging"},
                           {"POWER_SUPPLY_ENERGY_NOW", "20000000"}, {"POWER_SUPPLY_ENERGY_FULL", "50000000"},
                           {"POWER_SUPPLY_POWER_NOW", "10000000"}};
    const Map mouse {{"POWER_SUPPLY_TYPE", "Battery"}, {"POWER_SUPPLY_SCOPE", "Device"},
                     {"POWER_SUPPLY_STATUS", "Discharging"}, {"POWER_SUPPLY_CAPACITY", "3"}};

    PowerStatus desktop = powerStatusFromSupplies({});
    // With no supply listed at all the machine counts as running on mains.
    EXPECT_EQ(desktop.acLine, 1);
    EXPECT_EQ(desktop.batteryFlag, 128);
    // The mouse has the scope "Device", so neither its 3 % nor its discharging state may affect
    // the result.
    PowerStatus onMains = powerStatusFromSupplies({mains, charging, mouse});
    EXPECT_EQ(onMains.acLine, 1);
    EXPECT_EQ(onMains.batteryPercent, 60);
    EXPECT_EQ(onMains.batteryFlag, 8);  // charging, neither high nor low
    // No remaining time is given while the battery charges, although its energy and power are both
    // known.
    EXPECT_EQ(onMains.batterySeconds, -1);
    PowerStatus onBattery = powerStatusFromSupplies({mainsOff, discharging});
    EXPECT_EQ(onBattery.acLine, 0);
    // This battery has no capacity entry, so the percentage comes from its energy: 20000000 of
    // 50000000 is 40.
    EXPECT_EQ(onBattery.batteryPercent, 40);
    EXPECT_EQ(onBattery.batterySeconds, 7200);  // 20 Wh at 10 W
    // Only a peripheral's battery: the machine has none.
    EXPECT_EQ(powerStatusFromSupplies({mouse}).batteryFlag, 128);
}

TEST(LinuxCpu, RecordedTimesGrowAtTheRecordedRate)
{
    const ProcessorTimes a {1000, 3000, 500}, b {1900, 4000, 600};
    // The third argument counts sample intervals after the first sample, so 0 gives the first
    // sample unchanged.
    const ProcessorTimes start = extendTimes(a, b, 0);
    EXPECT_EQ(start.idle, 1000u);
    const ProcessorTimes later = extendTimes(a, b, 2.5);
    // Each time is the first sample plus its growth multiplied by the intervals: idle grows by 900
    // per interval, and 900 * 2.5 is 2250.
    EXPECT_EQ(later.idle, 1000u + 2250u);
    EXPECT_EQ(later.kernel, 3000u + 2500u);
    EXPECT_EQ(later.user, 500u + 250u);
    // A counter that went backwards does not make the times shrink.
    EXPECT_EQ(extendTimes(b, a, 3).idle, 1900u);

    // In a recording, the first reading is the first sample.
    TTree tree({{"sys/devices/system/cpu/online", "0-1\n"},
                {"raw/cpu_times.txt", "interval_ms=500\nuser_hz=100\n"
                                      "sample1=cpu  20 0 10 100 0 0 0 0\\ncpu0 10 0 5 50 0 0 0 0\\ncpu1 10 0 5 50 0 0 0 0\\n\n"
                                      "sample2=cpu  40 0 20 180 0 0 0 0\\ncpu0 20 0 10 90 0 0 0 0\\ncpu1 20 0 10 90 0 0 0 0\\n\n"}});
    tree.cpu().tickCountMs();
    std::vector<ProcessorTimes> times;
    // Each sample line of the recording holds a whole stat text, with its line ends written as a
    // backslash and an n.
    ASSERT_TRUE(tree.cpu().processorTimes(times));
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[1].idle, 50u * 100000);
    EXPECT_EQ(times[1].user, 10u * 100000);
    // A recording with a single sample cannot tell a usage.
    TTree single({{"sys/devices/system/cpu/online", "0\n"}, {"proc/stat", "cpu0 1 2 3 4 0 0 0 0\n"}});
    EXPECT_FALSE(single.cpu().processorTimes(times));
}

TEST(LinuxCpu, MonitorUsageOfARecordedMachineIsTheBusyShareOfItsTicks)
{
    // Recorded over 500 ms: processor 14 busy for all its 49 ticks, processor 1
    // one softirq tick among 51, the rest idle, two of them for only 49 ticks.
    // Against the elapsed time those two would read 2 % busy and processor 1
    // none; as shares of their own ticks they read none and 1/51.
    auto host = makeSnapshotHost(TestFixtures() + "/machines/vm-kvm-debian12");
    // The expected figures hold only if usage is taken as a share of each processor's own ticks,
    // so this is a precondition of the test.
    ASSERT_TRUE(host->cpu->timesCountTicks());
    TSysProcMonThread monitor(host.get());
    // The first pass only supplies the times to compare with. The pause before the second pass
    // lets the recorded times grow, and usage exists from then on.
    monitor.RunPass();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    monitor.RunPass();
    ASSERT_TRUE(monitor.UsageAvailable());
    TSystemSnapshot snap;
    monitor.CreateSnapshot(snap);
    // The average runs over 15 processors: one at 100 %, one at 100/51 or about 1.96 %, and
    // thirteen at 0, which makes about 6.80 %.
    EXPECT_NEAR(snap.CPUUsage, (100.0 + 100.0 / 51) / 15, 1e-6);
    EXPECT_NEAR(monitor.GetCPURecord(1).Usage, 100.0 / 51, 1e-6);
    EXPECT_EQ(monitor.GetCPURecord(0).Usage, 0);
    EXPECT_EQ(monitor.GetCPURecord(14).Usage, 100);
}

TEST(LinuxCpu, OwnUsageSamplesOfThisMachine)
{
    auto host = makeLiveHost();
    OwnUsageSample before, after;
    ASSERT_TRUE(host->cpu->ownUsageSample(before));
    // 30 ms of work on this thread counts as ours and not as idle; counted
    // in the thread's own time, so that a busy machine only stretches it.
    const auto threadMs = [] {
        // This clock counts the processor time of the calling thread alone, so waiting for a
        // processor does not add to it.
        timespec t {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
    };
    const double start = threadMs();
    // Being volatile, the counter must really be written on each round, so the compiler cannot
    // drop the work.
    volatile unsigned spin = 0;
    while (threadMs() - start < 30)
        spin = spin + 1;
    ASSERT_TRUE(host->cpu->ownUsageSample(after));
    // In units of 100 ns, 30 ms is 300000. Elapsed time cannot be shorter than the thread's own
    // time, so no allowance is needed here, while the next check leaves 5 ms for coarser
    // accounting.
    EXPECT_GE(after.when - before.when, 300'000u);
    EXPECT_GE(after.own - before.own, 250'000u);
    // Only this thread is kept busy, so the process's own time may pass the elapsed time by no
    // more than 10 ms of measuring error.
    EXPECT_LE(after.own - before.own, after.when - before.when + 100'000);
    EXPECT_GE(after.idle, before.idle);
    EXPECT_EQ(before.processors, static_cast<int>(host->cpu->logicalProcessors().size()));
    EXPECT_EQ(OthersUsage(before, after).has_value(), true);

    // A recording replays the usage it recorded.
    auto recorded = makeSnapshotHost(TestFixtures() + "/machines/vm-kvm-debian12");
    EXPECT_FALSE(recorded->cpu->ownUsageSample(before));
}

TEST(LinuxCpu, ClocksAndSensorsOfABuiltMachine)
{
    TTree tree({
        {"sys/devices/system/cpu/online", "0-1\n"},
        {"sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "3412000\n"},
        {"sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "4700000\n"},
        {"proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 3412.0\n\nprocessor\t: 1\ncpu MHz\t\t: 2000.4\n\n"},
        {"sys/class/hwmon/hwmon0/name", "nvme\n"},
        {"sys/class/hwmon/hwmon0/temp1_input", "38850\n"},
        {"sys/class/hwmon/hwmon1/name", "k10temp\n"},
        {"sys/class/hwmon/hwmon1/temp1_input", "61250\n"},
        {"sys/class/hwmon/hwmon1/temp1_label", "Tctl\n"},
        {"sys/class/hwmon/hwmon1/temp3_input", "58000\n"},
        {"sys/class/hwmon/hwmon1/temp3_label", "Tccd1\n"},
        {"sys/class/thermal/thermal_zone0/type", "acpitz\n"},
        {"sys/class/thermal/thermal_zone0/temp", "27800\n"},
        {"sys/class/thermal/thermal_zone1/type", "x86_pkg_temp\n"},
        {"sys/class/thermal/thermal_zone1/temp", "60000\n"},
    });
    std::vector<ProcessorClock> clocks;
    ASSERT_TRUE(tree.cpu().processorClocks(clocks));
    ASSERT_EQ(clocks.size(), 2u);
    // The frequency files are in kHz, so 3412000 becomes 3412 MHz.
    EXPECT_EQ(clocks[0].currentMhz, 3412u);
    EXPECT_EQ(clocks[0].maxMhz, 4700u);
    // Without a frequency driver: the kernel's figure, also as the maximum.
    EXPECT_EQ(clocks[1].currentMhz, 2000u);
    EXPECT_EQ(clocks[1].maxMhz, 2000u);

    // A frequency file that was missing is looked for again only when a
    // refresh begins, not on every monitor pass.
    WriteFileBytes(tree.dir + "/sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq", "1800000\n");
    ASSERT_TRUE(tree.cpu().processorClocks(clocks));
    // The new file says 1800 MHz, but the earlier miss is still remembered, so the figure stays
    // that of cpuinfo.
    EXPECT_EQ(clocks[1].currentMhz, 2000u);
    // Beginning a hold starts a refresh, which makes the source look for missing frequency files
    // again. The hold must be ended with a matching false.
    tree.cpu().holdResults(true);
    ASSERT_TRUE(tree.cpu().processorClocks(clocks));
    EXPECT_EQ(clocks[1].currentMhz, 1800u);
    tree.cpu().holdResults(false);

    const auto sensors = tree.cpu().temperatureSensors();
    // Two sensors come from k10temp and one from the thermal zone x86_pkg_temp. The nvme file
    // holds a valid reading too, so its refusal below comes from the sensor not being offered.
    ASSERT_EQ(sensors.size(), 3u);  // the disk and the ACPI zone are not the processor's
    EXPECT_EQ(sensors[0].name, "k10temp");
    EXPECT_EQ(sensors[0].label, "Tctl");
    // The files give thousandths of a degree, so 61250 is 61.25.
    EXPECT_DOUBLE_EQ(sensors[0].celsius, 61.25);
    EXPECT_EQ(sensors[2].name, "x86_pkg_temp");
    EXPECT_EQ(tree.cpu().readTemperature(sensors[0].id), 61.25);
    // Only offered sensors are read.
    EXPECT_FALSE(tree.cpu().readTemperature("/sys/class/hwmon/hwmon0/temp1_input"));
    EXPECT_FALSE(tree.cpu().readTemperature("/proc/self/environ"));
}

// The topology read ahead is what a direct read gives, taken by the next ask
// without a reading of its own; the ask after that reads again.
TEST(LinuxCpu, PrefetchedTopologyIsTakenOnce)
{
    RootFs files(TestFixtures() + "/machines/vm-kvm-debian12");
    CountingFiles counting(files, [](const std::string& path) {
        return path.find("/topology/") != std::string::npos || path.find("/cache/") != std::string::npos;
    });
    LinuxCpu cpu(Context {counting, true, nullptr});
    // This first reading, made without a prefetch, gives both the expected relations and the
    // number of file reads that one reading costs.
    const auto direct = cpu.processorRelations();
    ASSERT_TRUE(direct.has_value());
    ASSERT_FALSE(direct->empty());
    const int perReading = counting.reads.load();
    // If the filter matched no file, the later comparisons would be 0 against multiples of 0 and
    // prove nothing.
    ASSERT_GT(perReading, 0);

    cpu.prefetch();
    const auto taken = cpu.processorRelations();
    // One share is the direct reading and the other the prefetch. The count is checked after the
    // relations are taken, so it also shows that the taking added no reads.
    EXPECT_EQ(counting.reads.load(), 2 * perReading) << "read once, ahead";
    ASSERT_TRUE(taken.has_value());
    ASSERT_EQ(taken->size(), direct->size());
    for (std::size_t i = 0; i < direct->size(); ++i) {
        // Relations are compared at equal positions, so the order has to match as well as the
        // contents.
        const auto &a = (*direct)[i], &b = (*taken)[i];
        EXPECT_EQ(a.kind, b.kind) << i;
        EXPECT_EQ(a.processors, b.processors) << i;
        EXPECT_EQ(a.cacheLevel, b.cacheLevel) << i;
        EXPECT_EQ(a.cacheType, b.cacheType) << i;
        EXPECT_EQ(a.sizeBytes, b.sizeBytes) << i;
    }
    // The result is not needed; the call is made for its effect on the counter.
    cpu.processorRelations();
    EXPECT_EQ(counting.reads.load(), 3 * perReading) << "the next ask reads again";
}

// A recording's CPUID dump is read when first asked for, once, from any of
// the threads that ask at the same time.
TEST(LinuxCpu, RecordedCpuidIsReadOnceWhenAsked)
{
    RootFs files(TestFixtures() + "/machines/vm-kvm-debian12");
    CountingFiles counting(files, [](const std::string& path) { return path == "/raw/cpuid.txt"; });
    LinuxCpu cpu(Context {counting, true, nullptr});
    EXPECT_EQ(counting.reads.load(), 0) << "not read by the making";
    std::vector<std::thread> askers;
    // Each thread writes its own element, so the vector needs no lock. A failed cpuid call leaves
    // its element at 0, which the comparison below then reports.
    std::vector<uint32_t> vendors(4);
    for (std::size_t i = 0; i < vendors.size(); ++i)
        askers.emplace_back([&cpu, &vendors, i] {
            CpuidRegs r;
            if (cpu.cpuid(0, 0, 0, r))
                vendors[i] = r.ebx;
        });
    // All threads must have ended before the counter and the vector are read.
    for (auto& t : askers)
        t.join();
    EXPECT_EQ(counting.reads.load(), 1);
    EXPECT_EQ(vendors, std::vector<uint32_t>(4, 0x68747541u)) << "\"Auth\" of AuthenticAMD, as recorded";

    // The readings ahead parse it before anyone asks, and the asker then
    // reads nothing.
    CountingFiles ahead(files, [](const std::string& path) { return path == "/raw/cpuid.txt"; });
    // A second source with its own counter is needed, because the first has already parsed its
    // dump.
    LinuxCpu early(Context {ahead, true, nullptr});
    early.prefetch();
    // The prefetch may still be under way when the call returns, so the test polls for up to 500 *
    // 10 ms, or 5 seconds. A read that never comes fails the next check instead of hanging.
    for (int i = 0; i < 500 && ahead.reads.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ahead.reads.load(), 1) << "read ahead";
    CpuidRegs r;
    ASSERT_TRUE(early.cpuid(0, 0, 0, r));
    EXPECT_EQ(r.ebx, 0x68747541u);
    // The count is still 1 after the ask, so the answer came from the dump already read.
    EXPECT_EQ(ahead.reads.load(), 1);
}
