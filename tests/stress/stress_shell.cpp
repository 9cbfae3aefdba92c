// Stress of the shell and the monitor threads, meant for a ThreadSanitizer
// build: page switches, refreshes and language changes in a loop while the
// system monitor and the graphics counter thread deliver their events every
// few milliseconds, then closing the window. Exit status 0 when the loop ran through; the sanitizer reports
// races, deadlocks and writes into freed controls by itself.
//   stress_shell [rounds] [recorded-machine] [graphics]
// With "graphics" the loop stays on the pages the live threads write
// (CPU, Graphics), the Summary, which reads the display area, and the
// Operating System page, whose update worker delivers by a queued call.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/uLanguageSetup.h"
#include "app/uMain.h"
#include "engine/monitor/Zel_PerfMon.h"
#include "engine/monitor/Zel_SysProcMon.h"
#include "i18n/Translation.h"
#include "platform/Host.h"

class TfrmMainTestAccess {
public:
    static TSysProcMonThread* Monitor(TfrmMain& f) { return f.FSysProcMon; }
    static TPerfMonThread* PerfMon(TfrmMain& f) { return static_cast<TPerfMonThread*>(f.FPM); }
};

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 40;
    const char* machine = argc > 2 ? argv[2] : VINTREL_TEST_FIXTURES "/machines/vm-kvm-debian12";
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setProperty("vintrelHeadless", true);
    LoadTranslations(AppTranslationSetup({VINTREL_SOURCE_DIR "/data/transl.dt"}));
    SelectLanguage(0);
    platform::setDefaultHost(platform::makeSnapshotHost(machine));

    TMainOptions options;
    options.headless = true;
    options.earlyRefresh = true;  // its first refresh on a worker, as the program's
    auto* window = new TfrmMain(options);
    window->show();
    if (TSysProcMonThread* monitor = TfrmMainTestAccess::Monitor(*window))
        monitor->SetInterval(5);  // many more events than a second apart would give
    if (TPerfMonThread* pm = TfrmMainTestAccess::PerfMon(*window))
        pm->SetInterval(5);  // runs where the machine has graphics counters

    QMenu* languages = window->findChild<QMenu*>("mmLanguage");
    const bool graphics = argc > 3 && std::string(argv[3]) == "graphics";
    const std::vector<int> pages =
        graphics ? std::vector<int> {piGraphics, piCPU, piGraphics, piSummary, piOperatingSystem, piGraphics}
                 : std::vector<int> {piCPU, piSummary, piGraphics, piCPU, piRAM, piCPU, piMotherboard,
                                     piOperatingSystem, piCPU};
    for (int round = 0; round < rounds; ++round) {
        for (int page : pages) {
            window->SectionButton(page)->click();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        if (round % 5 == 1)
            window->RefreshButton()->click();
        if (round % 7 == 3 && languages && languages->actions().size() > 1)
            languages->actions()[(round / 7) % languages->actions().size()]->trigger();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Close while the monitor keeps delivering: StopThread waits, pumping.
    window->SectionButton(piGraphics)->click();
    window->close();
    delete window;
    std::printf("stress_shell: %d rounds done\n", rounds);
    return 0;
}
