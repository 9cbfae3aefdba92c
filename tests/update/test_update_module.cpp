#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "UpdateTestSupport.h"
#include "update/UpdateModule.h"

namespace {

const UpdateModuleTable* BuiltModule()
{
    std::string error;
    const UpdateModuleTable* m = LoadUpdateModule(VINTREL_UPDATE_MODULE_FILE, error);
    EXPECT_NE(m, nullptr) << error;
    return m;
}

// The program's side of the texts: marks each so the test sees it was used.
std::string Marked(const std::string& text) { return "[" + text + "]"; }

}  // namespace

// The check as the program runs it: from its module, with the program's
// translations, ending the program when the user leaves a mandatory update.
TEST(UpdateModule, RunsTheCheckAndItsDialogWithTheProgramsTexts)
{
    const UpdateModuleTable* check = BuiltModule();
    ASSERT_NE(check, nullptr);
    const UpdateModuleHost host {&Marked};
    std::string error;
    EXPECT_EQ(check->run(host, "ftp://x", error), -1);
    EXPECT_EQ(error, "ftp://x is not an http or https address");

    TUpdateServer server;
    ASSERT_TRUE(server.Running());
    server.PutDocuments("same", "23/23", "x");
    error.clear();
    EXPECT_EQ(check->run(host, server.Site("plain", "same").toStdString(), error), 1);
    EXPECT_EQ(error, "");

    server.PutDocuments("mandatory", "24/24", "Faster start");
    // The dialog comes once both documents have been fetched.
    QString cancelText;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        auto* cancel = dialog ? dialog->findChild<QPushButton*>("btCancel") : nullptr;
        if (!cancel)
            return;
        poll.stop();
        cancelText = cancel->text();
        cancel->click();
    });
    poll.start(20);
    EXPECT_EQ(check->run(host, server.Site("plain", "mandatory").toStdString(), error), 0);
    EXPECT_EQ(cancelText, "[Exit]");
}

TEST(UpdateModule, OnlyThisBuildsModuleIsTaken)
{
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"/nonexistent/vintrel-update.so", "could not be loaded"},
        {"libc.so.6", "is not a module of this program"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(LoadUpdateModule(c.file, error), nullptr) << c.file;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.file << ": " << error;
    }
}
