/*
 * Drives the new-version dialog as a user would, against a private web server, and checks its
 * look, the addresses it opens and the files it leaves behind. The fixture gives each test a fresh
 * server, key, temporary folder and recorder of opened addresses, and Settings points the dialog
 * at them. A click on btUpdateNow runs the whole download in nested event loops and returns once
 * the dialog has closed. So a TBoxAnswerer or TUserScript has to exist before that click, or a
 * message box would wait for an answer.
 */
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "UpdateTestSupport.h"
#include "update/uNewVersionCheck.h"

namespace {

// The part shared by all failure boxes. The dialog joins its own reason after the blank line, so a
// test compares the box with kFailure plus that reason.
const QString kFailure = "Failed to download update. Please download manually on website.\n\n";

// Random content makes lost, doubled or swapped pieces show up when the saved file is compared
// with it.
QByteArray Package(int size)
{
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// The recorder is a member, so it takes the desktop's "open" for the whole test and no browser or
// installer starts.
struct TDialogTest : ::testing::Test {
    TUpdateServer server;
    TTestKey key;
    QTemporaryDir temp;
    TOpenedUrls opened;

    // UseSite replaces the version, change list and download addresses but leaves the build's
    // homepage, which the failure tests rely on. The test's own key and folder take the place of
    // the build's, and waits are cut to 2 seconds.
    TUpdateSettings Settings(const QString& mode, const QString& site)
    {
        TUpdateSettings s = TUpdateSettings::FromBuild();
        EXPECT_TRUE(s.UseSite(server.Site(mode, site)));
        s.PublicKeyHex = key.PublicHex();
        s.TempFolder = temp.path();
        s.ReadTimeoutMs = 2000;
        s.StallTimeoutMs = 2000;
        return s;
    }
    // The signature is made over signedBytes, not over the served bytes. Passing two different
    // arrays gives a package whose signature belongs to other content.
    void PutPackage(const QString& site, const QByteArray& bytes, const QByteArray& signedBytes)
    {
        server.Put(site, "download/vintrel.deb", bytes);
        server.Put(site, "download/vintrel.deb.sig", key.Sign(signedBytes));
    }
    // Lists files and folders, so a download folder left empty is found as well as a forgotten
    // file.
    QStringList LeftInTemp() const
    {
        QStringList left;
        for (const QFileInfo& f : QDir(temp.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            left << f.fileName();
        return left;
    }
};

// The text carries CRLF line ends and a tag on purpose: LayoutAndCaptions checks that the first
// become plain line feeds and the second stays visible as typed.
TVersionCheck Offer(bool mandatory)
{
    TVersionCheck check;
    check.ShowDialog = true;
    check.ExitAfterDialog = mandatory;
    check.Message = "The new version 2.4 is available\r\n\r\nWhat's new:\r\n<b>Faster</b> start\r\n";
    return check;
}

}  // namespace

TEST_F(TDialogTest, LayoutAndCaptions)
{
    TfrmNewVersion dialog(Settings("plain", "x"), Offer(false));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), " Vintrel");
    EXPECT_EQ(dialog.size(), QSize(420, 189));
    EXPECT_EQ(dialog.MessageArea->geometry(), QRect(90, 11, 327, 115));
    EXPECT_EQ(dialog.VirtualImage1->geometry(), QRect(9, 15, 70, 75));
    EXPECT_EQ(dialog.ProgressBar1->geometry(), QRect(8, 133, 409, 17));
    EXPECT_EQ(dialog.btUpdateNow->geometry(), QRect(221, 153, 100, 25));
    EXPECT_EQ(dialog.btCancel->geometry(), QRect(334, 153, 75, 25));
    EXPECT_FALSE(dialog.ProgressBar1->isVisible());
    EXPECT_FALSE(dialog.VirtualImage1->pixmap().isNull());
    EXPECT_EQ(dialog.btUpdateNow->text(), "Update Now");
    EXPECT_EQ(dialog.btCancel->text(), "Skip");
    // The server's text stands as it is: no markup, line breaks kept.
    EXPECT_EQ(dialog.Label1->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog.Label1->text(), "The new version 2.4 is available\n\nWhat's new:\n<b>Faster</b> start\n");

    TfrmNewVersion mandatory(Settings("plain", "x"), Offer(true));
    mandatory.show();
    EXPECT_EQ(mandatory.btCancel->text(), "Exit");
}

TEST_F(TDialogTest, ClosingWithoutUpdateStartsOnlyWhenOptional)
{
    // Tag is what the caller reads after the dialog: 1 lets the program start, 0 ends it. The
    // button goes through close(), the close box through closeEvent and Escape through reject, and
    // all three meet in done(), where a mandatory offer turns the 1 into 0.
    struct Row {
        bool mandatory;
        const char* how;
        int tag;
    };
    const Row rows[] = {
        {false, "button", 1}, {false, "close box", 1}, {false, "escape", 1},
        {true, "button", 0},  {true, "close box", 0},  {true, "escape", 0},
    };
    for (const Row& row : rows) {
        TfrmNewVersion dialog(Settings("plain", "x"), Offer(row.mandatory));
        dialog.show();
        const std::string how = row.how;
        if (how == "button")
            dialog.btCancel->click();
        else if (how == "close box")
            dialog.close();
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible()) << row.how;
        EXPECT_EQ(dialog.Tag, row.tag) << row.how << " mandatory=" << row.mandatory;
    }
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST_F(TDialogTest, VerifiedPackageGoesToTheDesktop)
{
    for (const char* mode : {"plain", "chunked"}) {
        // 307200 bytes is well above the 64 KB that a fetch accepts by default, so this passes
        // just because the dialog sets its own download limit.
        const QByteArray package = Package(300 * 1024);
        PutPackage(mode, package, package);
        TfrmNewVersion dialog(Settings(mode, mode), Offer(false));
        dialog.show();
        int highest = 0;
        QObject::connect(dialog.ProgressBar1, &QProgressBar::valueChanged, [&](int v) { highest = qMax(highest, v); });
        TBoxAnswerer boxes;
        // The recorder outlives one round of the loop, so the address opened in the previous mode
        // has to go first.
        opened.urls.clear();
        dialog.btUpdateNow->click();

        EXPECT_TRUE(boxes.texts.isEmpty()) << mode << boxes.texts.join("|").toStdString();
        ASSERT_EQ(opened.urls.size(), 1) << mode;
        const QString target = opened.urls[0].toLocalFile();
        EXPECT_EQ(target, dialog.DownloadTarget());
        EXPECT_EQ(QFileInfo(target).fileName(), "zvl_update.deb");
        EXPECT_TRUE(target.startsWith(temp.path() + "/vintrel-update-")) << target.toStdString();
        // The folder must be closed to group and others, so that another user cannot exchange the
        // package after it was checked.
        EXPECT_EQ(QFileInfo(QFileInfo(target).path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        QFile saved(target);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), package) << mode;
        // A chunked body has no length to measure progress by.
        EXPECT_EQ(highest, std::string(mode) == "plain" ? 100 : 0) << mode;
        EXPECT_FALSE(dialog.isVisible());
        // The offer was optional, yet Update Now makes the dialog end the program, since the
        // installer is about to replace it.
        EXPECT_EQ(dialog.Tag, 0) << "the program ends after Update Now";
    }
}

TEST_F(TDialogTest, EveryFailedDownloadIsReportedDeletedAndSendsToTheHomepage)
{
    const QByteArray package = Package(1600);
    QByteArray tampered = package;
    // One flipped bit in the middle keeps the size at 1600, so nothing but the signature check can
    // notice it.
    tampered[800] = tampered[800] ^ 0x01;
    PutPackage("good", package, package);
    PutPackage("tampered", tampered, package);
    server.Put("nosig", "download/vintrel.deb", package);

    struct Row {
        const char* what;
        const char* mode;
        const char* site;
        QString expected;  // the failure's own message, after the fixed text
        // Lets the script press Abort once the first data has moved the progress bar.
        bool abortAfterData = false;
        // Runs on the finished settings, just before the dialog is made from them.
        std::function<void(TUpdateSettings&)> tweak = {};
    };
    const QString cancelled = "Download is cancelled. Please download manually.";
    // The limits are picked to hit one cause each. 1000 bytes is less than the 1600 of the
    // package, a stall of 1000 ms is reported as 1 seconds, and 60000 ms keeps the stall timer
    // from ending the transfer before Abort does. Site "absent" is served nothing, hence its 404.
    const Row rows[] = {
        {"tampered file", "plain", "tampered", "The downloaded file could not be verified: its signature does not match."},
        {"missing signature", "plain", "nosig", "The downloaded file could not be verified: its signature is missing.\nHTTP 404 Not Found"},
        {"no key in this build", "plain", "good",
         "The downloaded file could not be verified: this program has no key to check it with.", false,
         [](TUpdateSettings& s) { s.PublicKeyHex.clear(); }},
        {"another key", "plain", "good", "The downloaded file could not be verified: its signature does not match.",
         false, [](TUpdateSettings& s) { s.PublicKeyHex = TTestKey().PublicHex(); }},
        {"abort while data arrives", "trickle", "good", cancelled, true},
        {"abort while nothing arrives", "stall", "good", cancelled, true,
         [](TUpdateSettings& s) { s.StallTimeoutMs = 60000; }},
        {"stalled", "stall", "good", "The download stalled: no data arrived for 1 seconds.", false,
         [](TUpdateSettings& s) { s.StallTimeoutMs = 1000; }},
        {"too large", "plain", "good", "The download is larger than this program accepts.", false,
         [](TUpdateSettings& s) { s.MaxDownloadBytes = 1000; }},
        {"not there", "plain", "absent", "HTTP 404 Not Found"},
        {"redirected (not followed)", "redirect", "good", "HTTP 302 Found"},
    };
    for (const Row& row : rows) {
        TUpdateSettings settings = Settings(row.mode, row.site);
        if (row.tweak)
            row.tweak(settings);
        TfrmNewVersion dialog(settings, Offer(false));
        dialog.show();
        opened.urls.clear();
        TBoxAnswerer boxes;
        bool aborted = false;
        // The bar reaches 1 when 16 of the 1600 bytes have arrived, which proves that the transfer
        // is under way. The script runs again and again, so `aborted` limits it to one click, and
        // it is set before the click.
        TUserScript user([&] {
            if (row.abortAfterData && !aborted && dialog.Downloading() && dialog.ProgressBar1->value() >= 1) {
                EXPECT_EQ(dialog.btCancel->text(), "Abort");
                EXPECT_FALSE(dialog.btUpdateNow->isEnabled());
                aborted = true;
                dialog.btCancel->click();
            }
        });
        dialog.btUpdateNow->click();

        ASSERT_EQ(boxes.texts.size(), 1) << row.what;
        EXPECT_EQ(boxes.texts[0], kFailure + row.expected) << row.what;
        ASSERT_EQ(opened.urls.size(), 1) << row.what;
        EXPECT_EQ(opened.urls[0], settings.HomepageUrl) << row.what;
        EXPECT_TRUE(LeftInTemp().isEmpty()) << row.what << ": " << LeftInTemp().join(" ").toStdString();
        // Shows that the abort really took place in the rows that want it, and that the failure
        // did not come from elsewhere.
        EXPECT_EQ(row.abortAfterData, aborted) << row.what;
        EXPECT_FALSE(dialog.isVisible()) << row.what;
        EXPECT_EQ(dialog.Tag, 0) << row.what;
    }
}

// Closing during a transfer must act like Abort: closeEvent refuses the event and cancels, and the
// dialog goes away after the failure box. The script has to act within the 2 second stall limit,
// or the box would report a stall instead.
TEST_F(TDialogTest, CloseBoxDuringDownloadAborts)
{
    const QByteArray package = Package(1600);
    PutPackage("good", package, package);
    TfrmNewVersion dialog(Settings("stall", "good"), Offer(false));
    dialog.show();
    TBoxAnswerer boxes;
    bool closed = false;
    TUserScript user([&] {
        if (!closed && dialog.Downloading() && dialog.ProgressBar1->value() >= 1) {
            closed = true;
            dialog.close();
        }
    });
    dialog.btUpdateNow->click();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], kFailure + "Download is cancelled. Please download manually.");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Tag, 0);
}
