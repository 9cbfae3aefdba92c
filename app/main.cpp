// Program entry: command line, translations, then the main window (or a
// headless report or recording).

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "app/CommandLine.h"
#include "app/Config.h"
#include "app/uIdentity.h"
#include "app/uLanguageSetup.h"
#include "app/uMain.h"
#include "i18n/Translation.h"
#include "platform/Host.h"
#include "update/uNewVersionCheck.h"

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

int RunHeadless(const TCommandLine& cl)
{
    TMainOptions options;
    options.headless = true;
    auto* window = new TfrmMain(options);
    window->show();  // runs the first refresh and builds the Summary page, off screen
    int status = 0;
    auto write = [&](bool xml, const std::string& file) {
        QString error;
        if (!window->ExportReport(xml, QString::fromStdString(file), &error)) {
            std::fprintf(stderr, "vintrel: cannot write the report: %s\n", error.toUtf8().constData());
            status = 1;
        }
    };
    if (!cl.exportXml.empty())
        write(true, cl.exportXml);
    if (!cl.exportTxt.empty())
        write(false, cl.exportTxt);
    if (!cl.record.empty() && cl.exportXml.empty() && cl.exportTxt.empty()) {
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
    // A recording waits for every source it started, so that they all land.
    window->close();
    delete window;
    if (!RecordingComplete(cl.record))
        status = 1;
    if (status == 0)
        std::printf("Recorded this machine into %s\n", cl.record.c_str());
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
    TCommandLine run = cl;
    if (!run.record.empty()) {
        if (const std::string problem = RecordTargetProblem(run.record); !problem.empty())
            return Usage("--record: " + problem);
        // Resolved once: the folder made and every file written are the same.
        run.record = Utf8(QFileInfo(QString::fromStdString(run.record)).absoluteFilePath());
    }

    SetUpTranslations();
    if (!cl.language.empty() && !SelectLanguageCode(cl.language))
        return Usage("--language: no translation for " + cl.language);

    // A report or recording never shows a window; Qt's offscreen platform
    // makes it independent of any display.
    if (cl.Headless()) {
        // A recording in a desktop session keeps the session's screens; its
        // windows stay hidden all the same, and without a display it falls
        // back to offscreen.
        const bool recordOnly = !cl.record.empty() && cl.exportXml.empty() && cl.exportTxt.empty();
        const char* platform = "offscreen";
        if (recordOnly && std::getenv("WAYLAND_DISPLAY"))
            platform = "wayland;xcb;offscreen";
        else if (recordOnly && std::getenv("DISPLAY"))
            platform = "xcb;offscreen";
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", platform, 1);
        PrepareRuntimeDir();
    }

    QApplication app(argc, argv);
    SetUpApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(true);
    app.setProperty("vintrelHeadless", cl.Headless());

    if (!cl.snapshot.empty())
        platform::setDefaultHost(platform::makeSnapshotHost(cl.snapshot));
    else if (!run.record.empty()) {
        platform::setDefaultHost(platform::makeLiveHost(run.record));
        if (!RecordingComplete(run.record))
            return 1;
    }

    if (cl.Headless())
        return RunHeadless(run);

    if (UpdateCheckWanted(cl.noUpdateCheck, !cl.updateUrl.empty())) {
        TUpdateSettings settings = TUpdateSettings::FromBuild();
        QString error;
        if (!cl.updateUrl.empty() && !settings.UseSite(QString::fromStdString(cl.updateUrl), &error))
            return Usage("--update-url: " + Utf8(error));
        const TVersionCheck check = CheckForNewVersion(settings);
        if (check.ShowDialog) {
            auto* dialog = new TfrmNewVersion(settings, check);
            dialog->exec();
            const int tag = dialog->Tag;
            delete dialog;
            if (tag == 0)
                return 0;
        }
    }
    auto* window = new TfrmMain;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return app.exec();
}
