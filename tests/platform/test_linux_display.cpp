// The Linux display source: the DRM client scan on a built process tree, a
// recording of a graphics machine replayed, and the Vulkan loader with
// Debian's software driver.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "CountingFiles.h"
#include "TestSupport.h"
#include "platform/Host.h"
#include "platform/linux/LinuxDisplay.h"
#include "platform/linux/LinuxGpuLibraries.h"
#include "platform/linux/RootFs.h"

using namespace platform;
using namespace platform::linuxhost;
namespace fs = std::filesystem;

namespace {

std::string Client(uint64_t gfxNs)
{
    return "pos:\t0\ndrm-driver:\tamdgpu\ndrm-pdev:\t0000:03:00.0\ndrm-client-id:\t5\ndrm-engine-gfx:\t" +
           std::to_string(gfxNs) + " ns\n";
}

// Writes what it is given under a folder as it comes; the tree recorder
// mirrors the links of the live machine, which a built tree does not have.
class FolderRecorder final : public Recorder {
public:
    explicit FolderRecorder(std::string folder) : folder_(std::move(folder)) {}
    void file(const std::string& path, const std::string& content) override
    {
        fs::create_directories(fs::path(folder_ + path).parent_path());
        WriteFileBytes(folder_ + path, content);
    }
    void directory(const std::string& path) override { fs::create_directories(folder_ + path); }
    void link(const std::string&) override {}
    void raw(const std::string& name, const std::string& content) override { file("/raw/" + name, content); }

private:
    std::string folder_;
};

}  // namespace

TEST(DrmClientScan, FindsClientsOnceAndFollowsThem)
{
    const std::string root = MakeTempDir("drmscan");
    auto process = [&](int pid, std::map<int, std::string> fds) {
        const std::string dir = root + "/proc/" + std::to_string(pid);
        fs::create_directories(dir + "/fd");
        fs::create_directories(dir + "/fdinfo");
        for (const auto& [fd, target] : fds) {
            fs::create_symlink(target, dir + "/fd/" + std::to_string(fd));
            WriteFileBytes(dir + "/fdinfo/" + std::to_string(fd),
                           target.rfind("/dev/dri/", 0) == 0 ? Client(1000) : "pos:\t0\nflags:\t02\n");
        }
    };
    process(100, {{0, "/dev/null"}, {7, "/dev/dri/renderD128"}});
    process(200, {{3, "socket:[123]"}});
    RootFs files(root);
    DrmClientScanner scanner(files);
    auto list = scanner.scan();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].pid, 100);
    EXPECT_EQ(list[0].fd, 7);

    // The next scans read the known client's fdinfo again; a process that
    // opens a device later is found at the next full walk, a new process at
    // once, a process that ends is dropped.
    WriteFileBytes(root + "/proc/100/fdinfo/7", Client(5000));
    fs::create_symlink("/dev/dri/card0", root + "/proc/200/fd/9");
    WriteFileBytes(root + "/proc/200/fdinfo/9", Client(1));
    process(300, {{4, "/dev/dri/renderD129"}});
    list = scanner.scan();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[0].fdinfo.find("5000 ns"), std::string::npos);
    EXPECT_EQ(list[1].pid, 300);
    fs::remove_all(root + "/proc/300");
    for (unsigned i = 2; i < DrmClientScanner::kRescanEvery; ++i)
        list = scanner.scan();
    EXPECT_EQ(list.size(), 1u);
    list = scanner.scan();  // the full walk
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].pid, 200);
}

TEST(DisplayRecording, RecordedGraphicsMachineReplays)
{
    // Record the built two-card machine as if it were live, then replay the
    // recording: the same adapters, outputs and a moving utilisation.
    const std::string source = TestFixtures() + "/machines/desktop-amd-intel-gpu";
    const std::string out = MakeTempDir("gpurecord");
    FolderRecorder recorder(out);
    RootFs live(source, &recorder);
    LinuxDisplay recording({live, false, &recorder});
    const auto adapters = recording.adapters();
    ASSERT_TRUE(adapters && adapters->size() == 2);
    EXPECT_EQ(adapters->at(0).subsystemName, "Advanced Micro Devices, Inc. [AMD/ATI] Radeon RX 6900 XT");
    const auto outputs = recording.connectors();
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(recording.sensors("0000:03:00.0").size(), 7u);

    auto replay = makeSnapshotHost(out);
    const auto again = replay->display->adapters();
    ASSERT_TRUE(again && again->size() == 2);
    EXPECT_EQ(again->at(0).deviceName, adapters->at(0).deviceName);
    EXPECT_EQ(again->at(0).subsystemName, adapters->at(0).subsystemName);
    EXPECT_EQ(again->at(0).memoryBytes, 17163091968u);
    EXPECT_EQ(again->at(1).driver, "i915");
    const auto outputsAgain = replay->display->connectors();
    ASSERT_EQ(outputsAgain.size(), 3u);
    EXPECT_EQ(outputsAgain[0].edid, outputs[0].edid);
    EXPECT_EQ(outputsAgain[0].modes, outputs[0].modes);
    EXPECT_EQ(replay->display->sensors("0000:03:00.0").size(), 7u);
    ASSERT_TRUE(replay->display->usageAvailable());
    // The recorded samples, one after the other, then again from the first
    // with time and engine counters carried on.
    const auto s1 = replay->display->usageSample();
    ASSERT_TRUE(s1);
    EXPECT_EQ(s1->deviceBusyPercent.at("0000:03:00.0"), 64.0);
    uint64_t last = s1->timeNs;
    for (int i = 0; i < 6; ++i) {
        const auto s = replay->display->usageSample();
        ASSERT_TRUE(s);
        EXPECT_GT(s->timeNs, last);
        last = s->timeNs;
    }
}

TEST(DisplayRecording, EngineCountersContinuePastTheEnd)
{
    const std::string first = "drm-driver:\tamdgpu\ndrm-engine-gfx:\t1000 ns\ndrm-engine-capacity-gfx:\t1\n";
    const std::string last = "drm-driver:\tamdgpu\ndrm-engine-gfx:\t4000 ns\ndrm-engine-capacity-gfx:\t1\n";
    EXPECT_EQ(extendEngineCounters(first, first, last, 2.0),
              "drm-driver:\tamdgpu\ndrm-engine-gfx:\t7000 ns\ndrm-engine-capacity-gfx:\t1\n");
    EXPECT_EQ(extendEngineCounters(first, first, last, 0.0), first);
}

TEST(VulkanLoader, SoftwareDriverListedAndNeverAnAdapter)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "skipped: the Vulkan drivers' own allocations read as leaks under AddressSanitizer";
#endif
    const auto devices = queryVulkanDevices();
    if (!devices)
        GTEST_SKIP() << "skipped: no Vulkan loader or driver (libvulkan1, mesa-vulkan-drivers)";
    bool software = false;
    for (const auto& d : *devices) {
        EXPECT_FALSE(d.name.empty());
        EXPECT_EQ(d.apiVersion.rfind("1.", 0), 0u) << d.apiVersion;
        software |= d.type == 4;
    }
    if (!software)
        GTEST_SKIP() << "skipped: no software Vulkan driver (mesa-vulkan-drivers)";
    // This machine's adapters: a software device is matched to none.
    auto host = makeLiveHost();
    if (const auto adapters = host->display->adapters())
        for (const auto& a : *adapters)
            if (a.software || a.pciBus < 0) {
                EXPECT_EQ(a.vulkanVersion, "");
            }
}

// The display and monitor areas of one refresh share one reading of the
// adapters; once the last hold ends, a card that came meanwhile is seen.
TEST(DisplayAdapters, HeldListLastsUntilTheLastHoldEnds)
{
    const std::string root = MakeTempDir("display-held");
    fs::create_directories(root + "/sys/bus/pci/devices");
    auto addCard = [&root](const std::string& slot) {
        const std::string dir = root + "/sys/devices/pci0000:00/" + slot;
        WriteFileBytes(dir + "/class", "0x030000\n");
        WriteFileBytes(dir + "/vendor", "0x1234\n");
        WriteFileBytes(dir + "/device", "0x1111\n");
        fs::create_symlink("../../../devices/pci0000:00/" + slot, root + "/sys/bus/pci/devices/" + slot);
    };
    addCard("0000:01:00.0");
    RootFs files(root);
    LinuxDisplay display(Context {files, true, nullptr});
    display.holdResults(true);
    display.holdResults(true);
    ASSERT_TRUE(display.adapters());
    EXPECT_EQ(display.adapters()->size(), 1u);
    addCard("0000:02:00.0");
    EXPECT_EQ(display.adapters()->size(), 1u);
    display.holdResults(false);
    EXPECT_EQ(display.adapters()->size(), 1u) << "an inner hold ended, the refresh goes on";
    display.holdResults(false);
    ASSERT_TRUE(display.adapters());
    EXPECT_EQ(display.adapters()->size(), 2u);
    EXPECT_EQ(display.adapters()->at(1).pciBus, 2);
    fs::remove_all(root);
}

// The functions' classes come from the PCI listing's when there are: a
// display-class function it lists is an adapter without its class file
// being read, one it leaves out is still found by its file, and a function
// the listing says is no display stays out whatever its file says.
TEST(DisplayAdapters, ClassesFromThePciListing)
{
    const std::string root = MakeTempDir("display-listing");
    fs::create_directories(root + "/sys/bus/pci/devices");
    auto addFunction = [&root](const std::string& slot, const std::string& cls) {
        const std::string dir = root + "/sys/devices/pci0000:00/" + slot;
        WriteFileBytes(dir + "/class", cls + "\n");
        WriteFileBytes(dir + "/vendor", "0x1234\n");
        WriteFileBytes(dir + "/device", "0x1111\n");
        fs::create_symlink("../../../devices/pci0000:00/" + slot, root + "/sys/bus/pci/devices/" + slot);
    };
    addFunction("0000:01:00.0", "0x030000");  // listed as display
    addFunction("0000:02:00.0", "0x030200");  // not listed
    addFunction("0000:03:00.0", "0x030000");  // listed as a network controller
    RootFs files(root);
    CountingFiles counting(files, [](const std::string& path) {
        return path.size() > 6 && path.compare(path.size() - 6, 6, "/class") == 0;
    });
    const auto listing = []() -> std::optional<std::map<std::string, uint32_t>> {
        return std::map<std::string, uint32_t> {{"0000:01:00.0", 0x030000}, {"0000:03:00.0", 0x020000}};
    };
    LinuxDisplay display(Context {counting, true, nullptr}, listing);
    const auto adapters = display.adapters();
    ASSERT_TRUE(adapters);
    ASSERT_EQ(adapters->size(), 2u);
    EXPECT_EQ(adapters->at(0).pciBus, 1);
    EXPECT_EQ(adapters->at(1).pciBus, 2);
    // The function left out is found by its file; the listed ones' files are
    // read only to describe the adapter found.
    EXPECT_EQ(counting.readsOf("/sys/bus/pci/devices/0000:02:00.0/class"), 2);
    EXPECT_EQ(counting.readsOf("/sys/bus/pci/devices/0000:01:00.0/class"), 1);
    EXPECT_EQ(counting.readsOf("/sys/bus/pci/devices/0000:03:00.0/class"), 0);
    fs::remove_all(root);
}
