// Times one start of the main window (or of a bare Qt window) and prints
//   window_ms=... summary_ms=... painted_ms=... check_ms=... translations_ms=... peak_rss_kb=...
// window_ms: from process start until the main window is shown; summary_ms:
// until the Summary page is built (the first refresh included);
// translations_ms: the loading of the translation table before the window. With
// "check SITE" the start-up version check asks SITE first, as the program
// does, and check_ms is its own share. Run through bench/startup.sh, which
// repeats it and prints medians.
// "exit": the window is shown, the Operating System page (which asks the
// package manager for updates) and the CPU page are built, then the window is
// closed as File > Exit does; prints close_ns= (CLOCK_REALTIME), so that the
// caller can time the exit up to the end of the process.
// "cpu-page": the window shows the CPU page and runs until it is killed, for
// measuring the live page's processor time from outside.
// "areas": the wall time of each area of the program's refresh, in refresh
// order (area_ms NAME=...), the second device component and the whole;
// "areas DIR" the same for the recorded machine in DIR.

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

#include "app/uLanguageSetup.h"
#include "app/uMain.h"
#include "platform/Host.h"
#include "engine/core/Zel_SystemInfo.h"
#include "engine/devices/Zel_Devices.h"
#include "app/uUpdateHistory.h"
#include "update/UpdateModule.h"

namespace {

// Milliseconds since the process was started: from BENCH_T0_NS (the
// launcher's CLOCK_REALTIME in nanoseconds, `date +%s%N`) when given, else
// from the start time in /proc (10 ms steps).
double SinceProcessStart()
{
    if (const char* t0 = std::getenv("BENCH_T0_NS")) {
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        const long double nowNs = now.tv_sec * 1e9L + now.tv_nsec;
        return static_cast<double>((nowNs - std::strtold(t0, nullptr)) / 1e6L);
    }
    FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return -1;
    char buf[4096] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return -1;
    // Field 22 (starttime) counts clock ticks since boot; field 3 follows ')'.
    unsigned long long start = 0;
    int field = 2;
    for (const char* q = p + 1; *q; ++q) {
        if (*q == ' ') {
            ++field;
            if (field == 22) {
                start = std::strtoull(q + 1, nullptr, 10);
                break;
            }
        }
    }
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
    return nowMs - start * 1000.0 / sysconf(_SC_CLK_TCK);
}

long PeakRssKb()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool bare = argc > 1 && std::strcmp(argv[1], "bare") == 0;
    // As the program's entry does before its application object exists.
    if (argc > 1 && (std::strcmp(argv[1], "vintrel") == 0 || std::strcmp(argv[1], "check") == 0))
        platform::prefetchSlowSources(platform::defaultHost());
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "areas") == 0) {
        // "areas DIR": those of a recorded machine.
        const std::unique_ptr<platform::Host> recorded = argc > 2 ? platform::makeSnapshotHost(argv[2]) : nullptr;
        TTorvik_SystemInfo si(nullptr, recorded.get());
        QElapsedTimer clock;
        std::string current;
        qint64 since = 0;
        auto close = [&] {
            if (!current.empty())
                std::printf("area_ms %s=%.1f\n", current.c_str(), (clock.nsecsElapsed() - since) / 1e6);
        };
        si.OnBeforeAreaRefresh = [&](TScanObject area) {
            close();
            current = si.Area(area).Name();
            since = clock.nsecsElapsed();
        };
        clock.start();
        {
            const TSharedRefresh shared(si.Host());
            si.RefreshData(kProgramScanObjects);
            close();
            TTorvik_Devices devices(nullptr, &si.Host());
            since = clock.nsecsElapsed();
            current = "second Devices";
            devices.RefreshData(kAllScanObjects);
            close();
        }
        std::printf("area_ms total=%.1f\n", clock.nsecsElapsed() / 1e6);
        return 0;
    }
    if (argc > 1 && (std::strcmp(argv[1], "exit") == 0 || std::strcmp(argv[1], "cpu-page") == 0)) {
        LoadTranslations(AppTranslationSetup({SOURCE_DIR "/data/transl.dt"}));
        TMainOptions options;
        options.abandonWorkersOnExit = true;  // as the program's own window
        options.earlyRefresh = true;
        auto* w = new TfrmMain(options);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        QCoreApplication::processEvents();
        if (std::strcmp(argv[1], "cpu-page") == 0) {
            w->SectionButton(piCPU)->click();
            return app.exec();
        }
        w->SectionButton(piOperatingSystem)->click();
        QCoreApplication::processEvents();
        w->SectionButton(piCPU)->click();
        QCoreApplication::processEvents();
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        std::printf("close_ns=%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        QTimer::singleShot(0, w, [w] { w->close(); });
        const int status = app.exec();
        if (THotfixWorker::Running() > 0) {  // what the program's main does
            std::fflush(stdout);
            std::_Exit(status);
        }
        return status;
    }
    double windowMs = 0, summaryMs = 0, paintedMs = 0, checkMs = 0, translationsMs = 0;
    if (bare) {
        QMainWindow w;
        w.resize(978, 619);
        windowMs = SinceProcessStart();
        w.show();
        QCoreApplication::processEvents();
        summaryMs = paintedMs = SinceProcessStart();
    } else {
        const double beforeTranslations = SinceProcessStart();
        LoadTranslations(AppTranslationSetup({SOURCE_DIR "/data/transl.dt"}));
        translationsMs = SinceProcessStart() - beforeTranslations;
        if (argc > 2 && std::strcmp(argv[1], "check") == 0) {
            // As the program's entry does: the module opened, the check asked.
            const double before = SinceProcessStart();
            std::string error;
            const UpdateModuleTable* check = UpdateModule(error);
            const UpdateModuleHost host {[](const std::string& text) { return Translate(text); }};
            // A site that offers an update would measure the dialog, not the
            // start; this one has to give no answer.
            if (!check || check->run(host, argv[2], error) != 1) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            checkMs = SinceProcessStart() - before;
        }
        TMainOptions options;
        options.earlyRefresh = true;  // as the program's own window
        auto* w = new TfrmMain(options);
        windowMs = SinceProcessStart();  // the window and the engine exist
        w->show();                       // the first refresh and the Summary page
        summaryMs = SinceProcessStart();
        QCoreApplication::processEvents();
        paintedMs = SinceProcessStart();
        w->close();
        delete w;
    }
    std::printf("window_ms=%.1f summary_ms=%.1f painted_ms=%.1f check_ms=%.1f translations_ms=%.2f peak_rss_kb=%ld\n",
                windowMs, summaryMs, paintedMs, checkMs, translationsMs, PeakRssKb());
    return 0;
}
