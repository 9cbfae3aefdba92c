#include "app/uIdentity.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include "app/Config.h"
#include "app/uPictures.h"

void SetUpApplicationIdentity(bool shown)
{
    QApplication::setApplicationName(VINTREL_APP_TITLE);
    QApplication::setOrganizationName(VINTREL_APP_TITLE);
    QApplication::setApplicationVersion(VINTREL_PROGRAM_VERSION);
    // Wayland compositors and task bars match the window to the installed
    // desktop entry (name, icon) by this id.
    QGuiApplication::setDesktopFileName(VINTREL_DESKTOP_ID);
    // The Summary picture is the program's icon; the installed theme icons are
    // renderings of the same file.
    if (shown)
        QApplication::setWindowIcon(ProgramIcon());
}

std::vector<std::string> TranslationFileCandidates(const QString& applicationDir)
{
    auto utf8 = [](const QString& s) { return s.toUtf8().toStdString(); };
    const QDir dir(applicationDir);
    return {utf8(dir.filePath("transl.dt")),
            utf8(QDir::cleanPath(dir.filePath(VINTREL_DATA_DIR_FROM_BIN "/transl.dt"))),
            std::string(VINTREL_DATA_DIR) + "/transl.dt"};
}
