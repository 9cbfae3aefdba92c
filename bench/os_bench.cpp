// Times the update session and the Operating System page and prints
//   history_ms=... history_records=... apt_pending_ms=... apt_packages=...
//   page_build_ms=... page_results_ms=...
// history: the session over the real APT history fixture with its rotations
// (replayed); apt_pending: libapt-pkg's pending list of this machine (live,
// read-only); page_build: building the page on the recorded guest, headless;
// page_results: until the update lists are in the page. Medians of RUNS
// (argument 1, default 9).

#include <QApplication>
#include <QElapsedTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/uMain.h"
#include "engine/os/Zel_MUS.h"
#include "platform/Host.h"
#include "platform/linux/LinuxUpdates.h"

namespace fs = std::filesystem;

#include "BenchSupport.h"

using namespace bench;

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A tree with the fixture logs and no pending list.
    const fs::path tree = fs::temp_directory_path() / "vintrel-os-bench";
    fs::remove_all(tree);
    fs::create_directories(tree / "var/log/apt");
    for (const char* log : {"history.log", "history.log.1", "history.log.2.gz"})
        fs::copy_file(fs::path(SOURCE_DIR) / "tests/fixtures/apt/history" / log, tree / "var/log/apt" / log);
    {
        platform::PendingPackages none;
        none.ok = true;
        fs::create_directories(tree / "raw");
        std::ofstream(tree / "raw/apt.txt") << platform::linuxhost::formatPendingPackages(true, "", &none);
    }
    auto replay = platform::makeSnapshotHost(tree.string());
    std::vector<double> history;
    int records = 0;
    for (int i = 0; i < runs; ++i) {
        TTorvik_MUS mus(nullptr, replay.get());
        history.push_back(Ms([&] { mus.RefreshData(); }));
        records = mus.UpdateHistoryCount();
    }

    std::vector<double> pending;
    std::size_t packages = 0;
    for (int i = 0; i < runs; ++i)
        pending.push_back(Ms([&] { packages = platform::linuxhost::aptPendingPackages().packages.size(); }));

    platform::setDefaultHost(platform::makeSnapshotHost(std::string(SOURCE_DIR) + "/tests/fixtures/machines/vm-kvm-debian12"));
    TMainOptions options;
    options.headless = true;
    options.startMonitors = false;
    auto* window = new TfrmMain(options);
    window->show();
    std::vector<double> build, results;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        window->ShowPage(window->SectionButton(piOperatingSystem));
        build.push_back(t.nsecsElapsed() / 1e6);
        window->WaitForHotfixWorkers(30000);
        QCoreApplication::processEvents();
        results.push_back(t.nsecsElapsed() / 1e6);
    }
    delete window;
    fs::remove_all(tree);

    std::printf("history_ms=%.2f history_records=%d apt_pending_ms=%.1f apt_packages=%zu page_build_ms=%.1f "
                "page_results_ms=%.1f runs=%d\n",
                Median(history), records, Median(pending), packages, Median(build), Median(results), runs);
    return 0;
}
