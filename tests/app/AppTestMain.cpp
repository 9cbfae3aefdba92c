// The GUI tests run in one offscreen QApplication.

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/uIdentity.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    // Cases run in parallel processes: each has its own settings, never the
    // user's.
    QTemporaryDir config(QDir::tempPath() + "/vintrel-test-config-XXXXXX");
    if (config.isValid())
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    SetUpApplicationIdentity();
    app.setProperty("vintrelHeadless", true);  // error boxes go to standard error
    LoadShippedTranslations();
    return RUN_ALL_TESTS();
}
