// Program entry: command line, translations, then the main window (or a
// headless report or recording).

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "app/CommandLine.h"
#include "app/Config.h"
#include "app/uIdentity.h"
#include "app/uLanguageSetup.h"
#include "app/uCsvLog.h"
#include "app/uDiff.h"
#include "app/uMain.h"
#include "app/uUpdateHistory.h"
#include "i18n/Translation.h"
#include "platform/Host.h"
#include "platform/RedactedRecording.h"
#include "update/UpdateModule.h"

namespace {

int Usage(const std::string& error)
{
    std::fprintf(stderr, "vintrel: %s\n\n%s", error.c_str(), UsageText().c_str());
    return 2;
}

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }

// Before the application object exists (a wrong --language must be a usage
// error even where no display could be opened), the program's folder comes
// from the kernel.
void SetUpTranslations()
{
    const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    LoadTranslations(AppTranslationSetup(TranslationFileCandidates(programDir)));
}

// Qt warns on standard error when XDG_RUNTIME_DIR is unset and then uses
// /tmp/runtime-USER; a headless run says nothing unless something failed,
// so it prepares that folder itself.
void PrepareRuntimeDir()
{
    if (std::getenv("XDG_RUNTIME_DIR"))
        return;
    const std::string dir = "/tmp/runtime-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 0777) == 0700)
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

// A recording has at least one of the trees a recorder writes; anything else
// would be shown as a machine of invented values.
bool HoldsRecordedMachine(const std::string& folder)
{
    const QDir dir(QString::fromStdString(folder));
    for (const char* top : {"proc", "sys", "etc", "raw", "usr", "var"})
        if (QFileInfo(dir.filePath(top)).isDir())
            return true;
    return false;
}

// Why `path` cannot take a recording, empty when it can (missing or an
// empty folder).
std::string RecordTargetProblem(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    if (!info.exists() && !info.isSymLink())
        return {};
    if (!info.isDir())
        return path + " is a file, not a folder";
    if (!QDir(info.filePath()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return path + " is not empty";
    return {};
}

// False, with the message printed, when the recording lost any write.
bool RecordingComplete(const std::string& folder)
{
    const platform::Recorder* recorder = platform::defaultHost().recorder.get();
    if (!recorder || recorder->failures() == 0)
        return true;
    const std::size_t n = recorder->failures();
    std::fprintf(stderr, "vintrel: cannot record into %s: %zu write%s failed, the first: %s\n", folder.c_str(), n,
                 n == 1 ? "" : "s", recorder->firstFailure().c_str());
    return false;
}

// The first processor sample of a live report, taken at entry.
struct TEntrySample {
    std::shared_ptr<TSysProcMonThread> sampler;
    std::chrono::steady_clock::time_point since;
} gEntrySample;

int RunHeadless(const TCommandLine& cl)
{
    TMainOptions options;
    options.reportSampler = std::move(gEntrySample.sampler);
    options.reportSamplerSince = gEntrySample.since;
    options.headless = true;
    options.reportOnly = true;
    options.earlyRefresh = true;
    options.hidePersonal = cl.redact;
    options.reportLanguage = cl.reportLanguage;
    // A redacted recording's files get the tokens the pages showed, so the
    // run keeps one key (never written anywhere) for both.
    const bool redactRecording = cl.redact && !cl.record.empty();
    if (redactRecording) {
        std::random_device rd;
        options.redactKey = std::array<uint64_t, 2> {uint64_t(rd()) << 32 ^ rd(), uint64_t(rd()) << 32 ^ rd()};
        options.collectRedactions = true;
    }
    auto* window = new TfrmMain(options);
    window->show();  // runs the first refresh and builds the Summary page, off screen
    int status = 0;
    auto write = [&](TReportFormat format, const std::string& file) {
        QString error;
        if (!window->ExportReport(format, QString::fromStdString(file), &error)) {
            std::fprintf(stderr, "vintrel: cannot write the report: %s\n", error.toUtf8().constData());
            status = 1;
        }
    };
    if (!cl.exportXml.empty())
        write(rfXml, cl.exportXml);
    if (!cl.exportTxt.empty())
        write(rfTxt, cl.exportTxt);
    if (!cl.exportJson.empty())
        write(rfJson, cl.exportJson);
    if (!cl.record.empty() && !cl.Exports()) {
        // Every page reads what it shows; building them all records it all.
        window->WalkPages(nullptr);
    }
    if (cl.record.empty()) {
        // The reports are written (and renamed into place). What still runs is
        // the update list the Operating System page asked for, which nobody
        // will see; waiting for the package manager's answer (seconds on some
        // machines) would only delay the exit.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    // A recording waits for every source it started, so that they all land;
    // the package manager's list may take long on a busy machine, and a
    // recording without it is not reported as complete.
    if (!window->WaitForHotfixWorkers(120000)) {
        std::fprintf(stderr, "vintrel: the package manager did not answer within 2 minutes; "
                             "%s lacks the pending updates\n",
                     cl.record.c_str());
        status = 1;
    }
    const auto hidden = window->HiddenValues();
    window->close();
    delete window;
    if (!RecordingComplete(cl.record))
        status = 1;
    if (status == 0 && redactRecording) {
        // The recorder has closed every file; nothing reads the folder now.
        const auto result = platform::RedactRecording(cl.record, platform::TRedactor(*options.redactKey), hidden);
        if (!result.ok) {
            std::fprintf(stderr, "vintrel: cannot hide the personal data of %s: %s\n", cl.record.c_str(),
                         result.error.c_str());
            status = 1;
        }
    }
    if (status == 0)
        std::printf("Recorded this machine into %s\n", cl.record.c_str());
    return status;
}

// One side of --diff: a report file as it is, or a recorded machine's
// report built here in English.
bool DiffSide(const std::string& path, TDiffReport& out, std::string& error)
{
    const QFileInfo info(QString::fromStdString(path));
    if (info.isDir()) {
        platform::setDefaultHost(platform::makeSnapshotHost(path));
        TMainOptions options;
        options.headless = true;
        options.startMonitors = false;
        options.reportLanguage = "en";
        TfrmMain window(options);
        // Hidden values have a new key in every report: hidden, no two
        // reports would agree on them.
        window.SetHidePersonalData(false);
        window.show();
        const QByteArray json = window.BuildReport(rfJson);
        QString why;
        if (!ParseReport(json, out, &why)) {
            error = path + ": " + Utf8(why);
            return false;
        }
        window.close();
        return true;
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + ": " + Utf8(file.errorString());
        return false;
    }
    QString why;
    if (!ParseReport(file.read(64 << 20), out, &why)) {
        error = path + ": " + Utf8(why);
        return false;
    }
    return true;
}

int RunDiff(const TCommandLine& cl)
{
    TDiffReport a, b;
    std::string error;
    if (!DiffSide(cl.diff[0], a, error) || !DiffSide(cl.diff[1], b, error)) {
        std::fprintf(stderr, "vintrel: --diff: %s\n", error.c_str());
        return 2;
    }
    QSet<QString> live = LiveCaptions(a) | LiveCaptions(b);
    if (live.isEmpty()) {
        // Neither side says which rows are live: the pages of a machine that
        // yields nothing still have their live rows.
        QTemporaryDir empty;
        TDiffReport none;
        if (empty.isValid() && DiffSide(Utf8(empty.path()), none, error))
            live = LiveCaptions(none);
    }
    const QList<TDiffChange> changes = DiffReports(a, b, live);
    const QByteArray text = DiffText(changes).toUtf8();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
    std::fflush(stderr);
    // The update lists of the built pages may still be asked for; nobody
    // needs them.
    std::_Exit(changes.isEmpty() ? 0 : 1);
}

std::atomic<bool> gStopLog {false};

extern "C" void StopLog(int) { gStopLog = true; }

int RunLog(const TCommandLine& cl)
{
    struct sigaction sa {};
    sa.sa_handler = StopLog;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::string error;
    const int status = RunCsvLog(platform::defaultHost(), {cl.logCsv, cl.intervalSeconds, cl.durationSeconds},
                                 gStopLog, error);
    if (status != 0)
        std::fprintf(stderr, "vintrel: --log-csv: %s\n", error.c_str());
    return status;
}

}  // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> args(argv + 1, argv + argc);
    const TCommandLine cl = ParseCommandLine(args);
    if (!cl.error.empty())
        return Usage(cl.error);
    if (cl.help) {
        std::printf("%s", UsageText().c_str());
        return 0;
    }
    if (cl.version) {
        std::printf("%s %s\n", VINTREL_APP_TITLE, VINTREL_PROGRAM_VERSION);
        return 0;
    }
    if (!cl.snapshot.empty() && !QFileInfo(QString::fromStdString(cl.snapshot)).isDir())
        return Usage("--snapshot: " + cl.snapshot + " is not a folder");
    if (!cl.snapshot.empty() && !HoldsRecordedMachine(cl.snapshot))
        return Usage("--snapshot: " + cl.snapshot + " holds no recorded machine");
    TCommandLine run = cl;
    if (!run.record.empty()) {
        if (const std::string problem = RecordTargetProblem(run.record); !problem.empty())
            return Usage("--record: " + problem);
        // Resolved once: the folder made and every file written are the same.
        run.record = Utf8(QFileInfo(QString::fromStdString(run.record)).absoluteFilePath());
    }

    // A report or recording never shows a window; Qt's offscreen platform
    // makes it independent of any display.
    if (cl.Headless() || !cl.diff.empty() || !cl.logCsv.empty()) {
        // A recording in a desktop session keeps the session's screens; its
        // windows stay hidden all the same, and without a display it falls
        // back to offscreen.
        const bool recordOnly = !cl.record.empty() && !cl.Exports();
        const char* platform = "offscreen";
        if (recordOnly && std::getenv("WAYLAND_DISPLAY"))
            platform = "wayland;xcb;offscreen";
        else if (recordOnly && std::getenv("DISPLAY"))
            platform = "xcb;offscreen";
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", platform, 1);
        // GLib's loop wakes itself with a write for every event posted
        // (about 1,800 in a report, 10 ms); no desktop integration runs here.
        if (!std::getenv("QT_NO_GLIB"))
            setenv("QT_NO_GLIB", "1", 1);
        PrepareRuntimeDir();
    }

    // The device list and the USB devices are the slowest sources of the
    // first refresh and need nothing of Qt or the translations: on the live
    // machine they are read while those load, the application object
    // connects to the display and the window is made.
    if (cl.snapshot.empty() && run.record.empty() && cl.diff.empty() && cl.logCsv.empty())
        platform::prefetchSlowSources(platform::defaultHost());
    // A recorded machine is opened as early, and its device list (a walk of
    // every folder of the recording) and USB devices start as soon.
    if (!cl.snapshot.empty()) {
        platform::setDefaultHost(platform::makeSnapshotHost(cl.snapshot));
        platform::prefetchSlowSources(platform::defaultHost());
    }

    SetUpTranslations();
    if (!cl.language.empty() && !SelectLanguageCode(cl.language))
        return Usage("--language: no translation for " + cl.language);
    if (!cl.reportLanguage.empty() && LanguageIndexOfCode(cl.reportLanguage) < 0)
        return Usage("--report-language: no translation for " + cl.reportLanguage);

    // A report's processor usage is measured between two samples; the first
    // one taken now spans Qt's start and the refresh.
    if (cl.snapshot.empty() && run.record.empty() && cl.Exports()) {
        gEntrySample.sampler = TfrmMain::StartReportSampler(platform::defaultHost());
        gEntrySample.since = std::chrono::steady_clock::now();
    }

    QApplication app(argc, argv);
    const bool windowless = cl.Headless() || !cl.diff.empty() || !cl.logCsv.empty();
    SetUpApplicationIdentity(!windowless);
    ApplyLayoutDirection();
    QApplication::setQuitOnLastWindowClosed(true);
    app.setProperty("vintrelHeadless", windowless);

    if (cl.snapshot.empty() && !run.record.empty()) {
        platform::setDefaultHost(platform::makeLiveHost(run.record));
        if (!RecordingComplete(run.record))
            return 1;
    }

    if (!cl.diff.empty())
        return RunDiff(cl);
    if (!cl.logCsv.empty())
        return RunLog(cl);
    if (cl.Headless())
        return RunHeadless(run);

    if (UpdateCheckWanted(cl.noUpdateCheck, !cl.updateUrl.empty())) {
        std::string error;
        if (const UpdateModuleTable* check = UpdateModule(error)) {
            const UpdateModuleHost host {[](const std::string& text) { return Translate(text); }};
            const int outcome = check->run(host, cl.updateUrl, error);
            if (outcome < 0)
                return Usage("--update-url: " + error);
            if (outcome == 0)
                return 0;
        } else {
            // Without its module the check cannot run; the program starts
            // as after a check that found no server.
            std::fprintf(stderr, "%s: %s\n", VINTREL_APP_TITLE, error.c_str());
        }
    }
    TMainOptions options;
    options.hidePersonal = cl.redact;
    options.abandonWorkersOnExit = true;
    options.earlyRefresh = true;
    auto* window = new TfrmMain(options);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    const int status = app.exec();
    if (THotfixWorker::Running() > 0) {
        // An update list still being read (APT can take seconds) would keep
        // the process alive after its window is gone. The host it reads
        // through lives until the process ends, which happens here.
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    }
    return status;
}
