// The GUI tests run in one offscreen QApplication.

#include <QApplication>
#include <gtest/gtest.h>

#include "AppTestSupport.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vintrel");
    QApplication::setOrganizationName("Vintrel");
    app.setProperty("vintrelHeadless", true);  // error boxes go to standard error
    LoadShippedTranslations();
    return RUN_ALL_TESTS();
}
