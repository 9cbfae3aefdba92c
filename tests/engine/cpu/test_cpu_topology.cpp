// Counts and caches from the kernel's topology records: recorded trees of
// real machines (unpacked at run time) against lscpu's view of them, and
// built trees for the cases they lack.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "CpuTestSupport.h"
#include "TestSupport.h"
#include "engine/core/TextUtils.h"

using enum TCacheAssociativity;

namespace {

namespace fs = std::filesystem;

// Unpacks a shared tarball into a fresh folder; returns the machine root.
std::string Unpack(const std::string& tarball, std::string& scratch)
{
    // Set before anything can fail, so the caller learns the folder's name even when the result is
    // empty. The returned root lies inside this folder, and removing scratch removes both.
    scratch = MakeTempDir("tree");
    const std::string cmd = "tar -xf '" + tarball + "' -C '" + scratch + "' 2>/dev/null";
    // tar's own messages are discarded, so its exit status is the only sign of failure and an
    // empty string is how the caller hears of it.
    if (std::system(cmd.c_str()) != 0)
        return {};
    // Iteration order is unspecified, so the result is definite only for a tarball with one
    // top-level folder. Plain files beside it are passed over.
    for (const auto& e : fs::directory_iterator(scratch))
        if (e.is_directory())
            return e.path().string();
    return {};
}

// Takes the first line that begins with the key and a colon. The key "CPU(s)" therefore finds
// "CPU(s): 64" but not "On-line CPU(s) list: 0-63". A key that is absent gives an empty string, on
// which the std::stoi calls below throw instead of comparing with 0.
std::string LscpuValue(const std::string& text, const std::string& key)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (StartsWith(line, key + ":"))
            return Trim(line.substr(key.size() + 1));
    return {};
}

// "64K", "1.5M" of lscpu -C in KB; lscpu rounds megabytes to one decimal.
double LscpuKB(const std::string& v)
{
    // strtod stops at the unit letter: "64K" gives 64 and stays so, "1.5M" gives 1.5 and becomes
    // 1536. Text without a leading number gives 0.
    const double n = std::strtod(v.c_str(), nullptr);
    return EndsWith(v, "M") ? n * 1024 : n;
}

}  // namespace

TEST(CpuTopology, RecordedMachinesAgreeWithLscpu)
{
    REQUIRE_SHARED_FIXTURES();
    // x86 machines whose trees hold the topology and caches.
    const char* machines[] = {
        "hwloc-16amd64-8n2c",
        "hwloc-20em64t-hybrid-1p6c2t+2ca4co1t",
        "hwloc-48amd64-4pa2n6c-sparse",
        "hwloc-64amd64-4s2n4ca2co",
        "util-linux-lscpu-x86_64-64cpu",
        "util-linux-lscpu-x86_64-64cpu-linux6.2",
        "util-linux-lscpu-x86_64-epyc_7451",
    };
    const std::string dir = SharedFixtures() + "/proc_sys_cpu/";
    for (const char* m : machines) {
        SCOPED_TRACE(m);
        std::string tarball;
        for (const char* ext : {".tar.bz2", ".tar.gz"})
            if (fs::exists(dir + m + ext))
                tarball = dir + m + ext;
        // An ASSERT leaves the whole test, so one absent tarball also ends the check of the
        // machines after it in the list.
        ASSERT_FALSE(tarball.empty());
        std::string scratch;
        const std::string root = Unpack(tarball, scratch);
        ASSERT_FALSE(root.empty());
        const std::string lscpu = ReadFileBytes(dir + m + ".lscpu.txt");
        const std::string caches = ReadFileBytes(dir + m + ".lscpu-C.txt");
        {
            // Host and component live in an inner block so that both are gone before the unpacked
            // tree is deleted. The component holds a plain pointer to the host and is declared
            // after it, hence destroyed first.
            auto host = platform::makeSnapshotHost(root);
            TTorvik_CPU c(nullptr, host.get());
            c.RefreshData();
            const int threads = std::stoi(LscpuValue(lscpu, "CPU(s)"));
            const int sockets = std::stoi(LscpuValue(lscpu, "Socket(s)"));
            const int coresPerSocket = std::stoi(LscpuValue(lscpu, "Core(s) per socket"));
            EXPECT_EQ(static_cast<int>(c.ThreadCount()), threads);
            EXPECT_EQ(static_cast<int>(c.CPUPhysicalCount()), sockets);
            EXPECT_EQ(static_cast<int>(c.SocketCount()), sockets);
            // lscpu prints cores per socket only, so the total is a product and holds for machines
            // whose sockets are alike.
            EXPECT_EQ(static_cast<int>(c.CoreCount()), coresPerSocket * sockets);
            EXPECT_EQ(static_cast<int>(c.CorePerPackage()), coresPerSocket);
            EXPECT_EQ(c.MarketingName(), LscpuValue(lscpu, "Model name"));
            EXPECT_EQ(std::string(kCpuVendors[c.Vendor()].Signature), LscpuValue(lscpu, "Vendor ID"));
            EXPECT_FALSE(c.CPUIDSupported());
            // lscpu -C: NAME ONE-SIZE ALL-SIZE WAYS TYPE LEVEL ...; instances
            // per package are what the component keeps.
            std::istringstream in(caches);
            std::string line;
            std::getline(in, line);
            std::getline(in, line);
            while (std::getline(in, line)) {
                std::istringstream f(line);
                std::string name, one, all, ways;
                f >> name >> one >> all >> ways;
                // A cache name other than these four maps to null, and its row is skipped below.
                const TCPUCacheDetails* d = name == "L1d" ? &c.Cache().Level1().Data()
                                           : name == "L1i" ? &c.Cache().Level1().Code()
                                           : name == "L2"  ? &c.Cache().Level2()
                                           : name == "L3"  ? &c.Cache().Level3()
                                                           : nullptr;
                if (!d || std::string(m).find("hybrid") != std::string::npos)
                    continue;  // the hybrid machine has two sizes per level
                // Half of lscpu's last printed digit.
                EXPECT_NEAR(d->Size(), LscpuKB(one), EndsWith(one, "M") ? 0.05 * 1024 + 0.5 : 0.5) << name;
                // The number of instances is the total size over the size of one: "1M" over "32K"
                // is 1024 / 32 = 32. Rounding absorbs lscpu's shortened decimals, and the floor of
                // 1.0 keeps a size that reads as 0 from dividing by zero.
                const long instances = std::lround(LscpuKB(all) / std::max(LscpuKB(one), 1.0));
                // With 32 instances on 2 sockets the component has to report 16.
                EXPECT_EQ(static_cast<long>(d->SharedWays()), instances / sockets) << name;
                EXPECT_EQ(d->Associativity(), AssociativityFromWays(std::atoi(ways.c_str()))) << name;
            }
        }
        fs::remove_all(scratch);
    }
}

TEST(CpuTopology, OnePackageEightCoresSixteenThreads)
{
    // A built tree: cpu0-15, cores of two threads, one package, per-core L1
    // and L2, one L3; the processor itself is an Intel dump.
    std::map<std::string, std::string> files;
    files["sys/devices/system/cpu/online"] = "0-15\n";
    for (int cpu = 0; cpu < 16; ++cpu) {
        const std::string base = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/";
        // Threads n and n + 8 share a core: cpu3 and cpu11 both get core 3 and the sibling list
        // "3,11".
        const int core = cpu % 8;
        const std::string siblings = std::to_string(core) + "," + std::to_string(core + 8) + "\n";
        files[base + "topology/core_cpus_list"] = siblings;
        files[base + "topology/physical_package_id"] = "0\n";
        auto cache = [&](int index, const char* level, const char* type, const char* size, const char* ways,
                         const std::string& shared) {
            const std::string d = base + "cache/index" + std::to_string(index) + "/";
            files[d + "level"] = std::string(level) + "\n";
            files[d + "type"] = std::string(type) + "\n";
            files[d + "size"] = std::string(size) + "\n";
            files[d + "ways_of_associativity"] = std::string(ways) + "\n";
            files[d + "coherency_line_size"] = "64\n";
            // The shared list is stored as passed because it already ends in a newline; the other
            // values get theirs here.
            files[d + "shared_cpu_list"] = shared;
        };
        // The sibling lists give eight different sharing groups for L1 and L2, while the single
        // list 0-15 gives one group for L3. The SharedWays values of 8 and 1 below rest on this.
        cache(0, "1", "Data", "48K", "12", siblings);
        cache(1, "1", "Instruction", "32K", "8", siblings);
        cache(2, "2", "Unified", "1280K", "10", siblings);
        cache(3, "3", "Unified", "24576K", "12", "0-15\n");
    }
    auto r = ReplayMachine(files);
    // A reference into the replayed machine, so r must stay alive as long as c is used.
    const TTorvik_CPU& c = *r->cpu;
    EXPECT_EQ(c.CoreCount(), 8u);
    EXPECT_EQ(c.ThreadCount(), 16u);
    EXPECT_EQ(c.CPUPhysicalCount(), 1u);
    EXPECT_EQ(c.LogicalPerPackage(), 16u);
    EXPECT_EQ(c.CorePerPackage(), 8u);
    EXPECT_EQ(c.LogicalPerCore(), 2u);
    EXPECT_EQ(c.SocketCount(), 1u);
    EXPECT_EQ(c.Cache().Level1().Data().Size(), 48u);
    EXPECT_EQ(c.Cache().Level1().Data().SharedWays(), 8u);
    EXPECT_EQ(c.Cache().Level2().Size(), 1280u);
    EXPECT_EQ(c.Cache().Level2().Associativity(), caNone);  // 10 ways has no member
    EXPECT_EQ(c.Cache().Level3().SharedWays(), 1u);
    EXPECT_EQ(c.Cache().Level3().Descriptor(), "Unified L3 24576 KB, 12-way");
}

TEST(CpuTopology, MoreThan255LogicalProcessorsDoNotWrap)
{
    std::map<std::string, std::string> files;
    files["sys/devices/system/cpu/online"] = "0-383\n";
    for (int cpu = 0; cpu < 384; ++cpu) {
        const std::string base = "sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
        // cpu191 and cpu383 share core 191. Cores 0-95 go to package 0 and 96-191 to package 1,
        // which makes 96 cores and 192 threads in each.
        const int core = cpu % 192;
        files[base + "core_cpus_list"] = std::to_string(core) + "," + std::to_string(core + 192) + "\n";
        files[base + "physical_package_id"] = std::to_string(core / 96) + "\n";
    }
    auto r = ReplayMachine(files);
    // A count kept in one byte would show 384 - 256 = 128 here. The other totals are below 256 and
    // would not reveal the wrap.
    EXPECT_EQ(r->cpu->ThreadCount(), 384u);
    EXPECT_EQ(r->cpu->CoreCount(), 192u);
    EXPECT_EQ(r->cpu->CPUPhysicalCount(), 2u);
    EXPECT_EQ(r->cpu->LogicalPerPackage(), 192u);
}
