#include "AppTestSupport.h"

#include <filesystem>

#include <QSettings>

#include "TestSupport.h"
#include "app/uLanguageSetup.h"
#include "i18n/Translation.h"

void LoadShippedTranslations(const std::string& code)
{
    // The program's own set-up, with the settings of the test's config folder.
    QSettings("Vintrel", "Vintrel").setValue("CurrentLanguage", QString::fromStdString(code));
    LoadTranslations(AppTranslationSetup({std::string(VINTREL_SOURCE_DIR) + "/data/transl.dt"}));
}

std::string RecordedMachine(const std::string& name) { return TestFixtures() + "/machines/" + name; }

TTestWindow::TTestWindow(const std::string& machine, int pixelsPerInch, bool monitors)
{
    std::string root = machine;
    if (root.empty()) {
        emptyDir = MakeTempDir("machine");
        root = emptyDir;
    }
    platform::setDefaultHost(platform::makeSnapshotHost(root));
    TMainOptions options;
    options.headless = true;
    options.pixelsPerInch = pixelsPerInch;
    options.startMonitors = monitors;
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
