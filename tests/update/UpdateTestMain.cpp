// The version-check tests run in one offscreen QApplication, in English.

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "i18n/Translation.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    // Cases run in parallel processes: each has its own settings.
    QTemporaryDir config(QDir::tempPath() + "/vintrel-test-config-XXXXXX");
    if (config.isValid())
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vintrel");
    QApplication::setOrganizationName("Vintrel");
    TTranslationSetup setup;
    setup.candidateFiles = {VINTREL_SOURCE_DIR "/data/transl.dt"};
    setup.loadStoredCode = [] { return std::optional<std::string>("en"); };
    setup.saveStoredCode = [](const std::string&) { return true; };
    setup.getEnv = [](const char*) { return std::optional<std::string>(); };
    LoadTranslations(setup);
    return RUN_ALL_TESTS();
}
