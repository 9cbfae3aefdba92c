// Prints what the display area costs:
//   pass_ms            one pass of the graphics counter thread (two
//                      collections and the fold) on a built machine where
//                      500 processes hold DRM clients among 2000 processes
//   collection_ms      one collection of the source alone (a pass has two)
//   counters_from_sample_ms  the counters computed from one sample in memory
//   naive_walk_ms      one collection that walks every process's fd folder,
//                      as a scan that keeps nothing would each second
//   client_reread_ms   one collection of the kept scan: /proc listed, only
//                      the clients' fdinfo read again
//   counters           the engine counters one pass expands
//   page_build_ms      the Graphics page of the recorded two-card machine
//   edid_decode_us     one EDID block of the shared corpus decoded
// Usage: display_bench [runs]   (VINTREL_SHARED_FIXTURES: the corpus folder)

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "app/uMain.h"
#include "engine/display/Torvik_EDID.h"
#include "engine/monitor/Zel_PerfMon.h"
#include "platform/Host.h"
#include "platform/linux/LinuxDisplay.h"
#include "platform/linux/RootFs.h"

namespace fs = std::filesystem;

#include "BenchSupport.h"

using namespace bench;

namespace {

constexpr int kClients = 500;
constexpr int kProcesses = 2000;
constexpr int kFdsPerProcess = 24;

// 2000 processes with 24 open files each; every fourth holds a render node
// of one of two cards.
void BuildTree(const fs::path& root)
{
    fs::remove_all(root);
    for (const char* card : {"card0", "card1"}) {
        const bool amd = std::string(card) == "card0";
        Write(root / "sys/class/drm" / card / "device/uevent",
              std::string("DRIVER=") + (amd ? "amdgpu" : "i915") + "\nPCI_SLOT_NAME=" +
                  (amd ? "0000:03:00.0" : "0000:00:02.0") + "\n");
        if (amd)
            Write(root / "sys/class/drm/card0/device/gpu_busy_percent", "42\n");
    }
    for (int p = 0; p < kProcesses; ++p) {
        const fs::path dir = root / "proc" / std::to_string(1000 + p);
        fs::create_directories(dir / "fd");
        fs::create_directories(dir / "fdinfo");
        const bool client = p % (kProcesses / kClients) == 0;
        for (int fd = 0; fd < kFdsPerProcess; ++fd) {
            const bool drm = client && fd == 9;
            fs::create_symlink(drm ? "/dev/dri/renderD128" : fd % 3 ? "socket:[4242]" : "/dev/null",
                               dir / "fd" / std::to_string(fd));
            if (drm)
                Write(dir / "fdinfo" / std::to_string(fd),
                      "pos:\t0\nflags:\t02100002\nmnt_id:\t25\ndrm-driver:\tamdgpu\ndrm-pdev:\t0000:03:00.0\n"
                      "drm-client-id:\t" +
                          std::to_string(p) +
                          "\ndrm-memory-vram:\t1024 KiB\ndrm-memory-gtt: \t2048 KiB\ndrm-engine-gfx:\t" +
                          std::to_string(1000000 * p) +
                          " ns\ndrm-engine-compute:\t0 ns\ndrm-engine-dma:\t0 ns\ndrm-engine-dec:\t0 ns\n"
                          "drm-engine-enc:\t0 ns\n");
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const fs::path tree = fs::temp_directory_path() / "vintrel-display-bench";
    BuildTree(tree);

    platform::linuxhost::RootFs files(tree.string());
    std::vector<double> naive, kept;
    for (int i = 0; i < runs; ++i) {
        naive.push_back(Ms([&] {
            platform::linuxhost::DrmClientScanner fresh(files);
            fresh.scan();
        }));
    }
    platform::linuxhost::DrmClientScanner scanner(files);
    scanner.scan();
    std::size_t found = 0;
    for (int i = 0; i < runs; ++i) {
        // Only the passes between two full walks.
        kept.push_back(Ms([&] { found = scanner.scan().size(); }));
        if ((i + 2) % platform::linuxhost::DrmClientScanner::kRescanEvery == 0)
            scanner.scan();
    }

    platform::Host host;
    host.display = std::make_unique<platform::linuxhost::LinuxDisplay>(platform::linuxhost::Context {files, false, nullptr});
    TPerfMonThread pm(&host);
    pm.AddGPUMonitoringCounters();
    pm.SetGPUMonitoringActive(true);
    pm.RunPass();  // finds the instances
    std::vector<double> pass;
    for (int i = 0; i < runs; ++i)
        pass.push_back(Ms([&] {
            pm.RunPass();
            pm.GPUUtilization();
        }));
    const int counters = pm.CounterCount();
    std::vector<double> collect, fold;
    for (int i = 0; i < runs; ++i)
        collect.push_back(Ms([&] { host.display->usageSample(); }));
    {
        // The counters computed from one sample, without reading files.
        const auto sample = host.display->usageSample();
        TGPUCounterSet set;
        set.Collect(*sample);
        for (int i = 0; i < runs; ++i)
            fold.push_back(Ms([&] { set.Collect(*sample); }));
    }

    std::vector<std::vector<uint8_t>> blocks;
    const char* shared = std::getenv("VINTREL_SHARED_FIXTURES");
    const fs::path edids = fs::path(shared ? shared : SOURCE_DIR "/../shared/fixtures") / "edid";
    if (fs::exists(edids))
        for (const auto& e : fs::directory_iterator(edids))
            if (e.path().extension() == ".bin") {
                std::ifstream in(e.path(), std::ios::binary);
                blocks.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
    double edidUs = 0;
    if (!blocks.empty()) {
        TEDIDRecord r;
        const int rounds = 2000;
        const double ms = Ms([&] {
            for (int k = 0; k < rounds; ++k)
                for (const auto& b : blocks)
                    DecodeEDID(r, b);
        });
        edidUs = ms * 1000 / (rounds * double(blocks.size()));
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::setDefaultHost(
        platform::makeSnapshotHost(std::string(SOURCE_DIR) + "/tests/fixtures/machines/desktop-amd-intel-gpu"));
    TMainOptions options;
    options.headless = true;
    options.startMonitors = false;
    auto* window = new TfrmMain(options);
    window->show();
    std::vector<double> build;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        window->ShowPage(window->SectionButton(piGraphics));
        build.push_back(t.nsecsElapsed() / 1e6);
    }
    delete window;
    fs::remove_all(tree);

    std::printf("pass_ms=%.2f collection_ms=%.2f counters_from_sample_ms=%.2f naive_walk_ms=%.2f client_reread_ms=%.2f clients=%zu processes=%d counters=%d "
                "page_build_ms=%.2f edid_decode_us=%.3f edid_blocks=%zu runs=%d\n",
                Median(pass), Median(collect), Median(fold), Median(naive), Median(kept), found, kProcesses, counters, Median(build), edidUs,
                blocks.size(), runs);
    return 0;
}
