/*
 * Sets up what the GUI tests share: translations, a main window over a replayed machine, a gate
 * that holds update workers back, and the shown page as plain text. A test window installs a
 * snapshot host as the default before it creates the form. The gate replaces the host's updates
 * source with a wrapper, and both share one state under a mutex, so a test can wait for workers to
 * arrive and then let them go. The page readers both go through ReadReportPage.
 */
#include "AppTestSupport.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <QSettings>

#include "TestSupport.h"
#include "app/uReport.h"
#include "app/uLanguageSetup.h"
#include "i18n/Translation.h"

void LoadShippedTranslations(const std::string& code)
{
    // The program's own set-up, with the settings of the test's config folder.
    QSettings("Vintrel", "Vintrel").setValue("CurrentLanguage", QString::fromStdString(code));
    // The temporary QSettings above is destroyed at the end of its statement, which saves the
    // language before this set-up runs.
    LoadTranslations(AppTranslationSetup({std::string(VINTREL_SOURCE_DIR) + "/data/transl.dt"}));
}

std::string RecordedMachine(const std::string& name) { return TestFixtures() + "/machines/" + name; }

TTestWindow::TTestWindow(const std::string& machine, int pixelsPerInch, bool monitors,
                         const std::function<void(TMainOptions&)>& tweak)
{
    std::string root = machine;
    if (root.empty()) {
        // emptyDir is filled in this case alone, and the destructor removes nothing else, so a
        // recorded machine passed in is kept.
        emptyDir = MakeTempDir("machine");
        root = emptyDir;
    }
    // The window is not handed a host, so the replay must be the default before the form is built.
    platform::setDefaultHost(platform::makeSnapshotHost(root));
    TMainOptions options;
    options.headless = true;
    options.pixelsPerInch = pixelsPerInch;
    options.startMonitors = monitors;
    // Called last, so a test can override the three values set above.
    if (tweak)
        tweak(options);
    window = new TfrmMain(options);
    window->show();
}

TTestWindow::~TTestWindow()
{
    window->close();
    delete window;
    if (!emptyDir.empty())
        std::filesystem::remove_all(emptyDir);
}

// Owned jointly by the gate and the wrapper, so either may be destroyed first. `lock` guards both
// values; `open` never goes back to false, and `waiting` counts arrivals and is not lowered when a
// worker passes.
struct TUpdatesGate::TState {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int waiting = 0;
};

namespace {

class TGatedUpdates final : public platform::UpdatesSource {
public:
    TGatedUpdates(std::unique_ptr<platform::UpdatesSource> inner, std::shared_ptr<TUpdatesGate::TState> state)
        : FInner(std::move(inner)), FState(std::move(state))
    {
    }
    bool packageManagerAvailable(std::string& error) override
    {
        {
            // The block ends before the inner call, so the lock is not held while the real source
            // answers.
            std::unique_lock lock(FState->lock);
            ++FState->waiting;
            // The test and the held workers wait on one condition, so all are woken; waking just
            // one might pick a worker that goes back to sleep.
            FState->changed.notify_all();
            // There is no time limit: a worker stays here until Open. Later calls are counted and
            // pass straight through.
            FState->changed.wait(lock, [this] { return FState->open; });
        }
        return FInner->packageManagerAvailable(error);
    }
    // This and the calls below do not wait, so the gate holds a worker only if it asks for the
    // package manager first.
    platform::PendingPackages pendingPackages() override { return FInner->pendingPackages(); }
    std::vector<platform::PackageText> historyLogs() override { return FInner->historyLogs(); }
    std::vector<platform::PackageText> packageManagerConfig() override { return FInner->packageManagerConfig(); }
    bool packageInstalled(const std::string& name) override { return FInner->packageInstalled(name); }

private:
    std::unique_ptr<platform::UpdatesSource> FInner;
    std::shared_ptr<TUpdatesGate::TState> FState;
};

}  // namespace

TUpdatesGate::TUpdatesGate(platform::Host& host) : FState(std::make_shared<TState>())
{
    // The old source moves into the wrapper, which then takes its place. No lock covers the
    // exchange, so make the gate before workers use the host.
    host.updates = std::make_unique<TGatedUpdates>(std::move(host.updates), FState);
}

// Without this, workers still held would wait forever once the test has no gate to open.
TUpdatesGate::~TUpdatesGate() { Open(); }

void TUpdatesGate::Open()
{
    std::lock_guard lock(FState->lock);
    FState->open = true;
    FState->changed.notify_all();
}

bool TUpdatesGate::WaitForWaiting(int count, int timeoutMs)
{
    std::unique_lock lock(FState->lock);
    // False means the time ran out. `count` is a total since the gate was made: after one worker
    // has passed, waiting for a second arrival needs 2.
    return FState->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return FState->waiting >= count; });
}

std::vector<std::string> PageLines(const TfrmMain& f)
{
    std::vector<std::string> lines;
    for (const TReportGroup& g : ReadReportPage(f.PageContent())) {
        QStringList rows;
        for (const TReportRow& r : g.rows)
            rows << r.name + "=" + r.value;
        // A group with rows a=1 and b=2 under "CPU" gives "CPU: a=1; b=2"; one without rows keeps
        // its title and colon.
        lines.push_back((g.title.trimmed() + ": " + rows.join("; ")).toStdString());
    }
    return lines;
}

// The map sorts by title, so the page order survives only in `titles`. Groups of the same title
// share one list here but appear there separately, and a group without rows appears there alone.
QMap<QString, QStringList> PageRows(const TfrmMain& f, QStringList* titles)
{
    QMap<QString, QStringList> rows;
    for (const TReportGroup& g : ReadReportPage(f.PageContent())) {
        if (titles)
            *titles << g.title.trimmed();
        for (const TReportRow& r : g.rows)
            rows[g.title.trimmed()] << r.name.trimmed() + "=" + r.value;
    }
    return rows;
}
