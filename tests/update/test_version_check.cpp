/*
 * Runs the start-up version check against local servers and checks whether it offers a dialog,
 * whether leaving that dialog ends the program, and with which text. Each case puts the version
 * document and the change list on a server, picks a server behaviour through the first path
 * segment, and calls CheckForNewVersion, which returns when its fetches are over. Trouble of any
 * tested kind, from a missing file to a refused port, must end in no dialog. The last test needs
 * no server and checks how a site address is turned into the three download addresses.
 */
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "UpdateTestSupport.h"
#include "update/uNewVersionCheck.h"

namespace {

// Half a second without data ends a fetch, so the stalled case stays short. The program version
// remains the build's, which the tables expect to be 23.
TUpdateSettings SettingsFor(const QString& site)
{
    TUpdateSettings s = TUpdateSettings::FromBuild();
    EXPECT_TRUE(s.UseSite(site));
    s.ReadTimeoutMs = 500;
    return s;
}

}  // namespace

TEST(VersionCheck, AnswersOfARealServer)
{
    TUpdateServer server;
    ASSERT_TRUE(server.Running());
    struct Row {
        const char* site;
        const char* mode;
        QByteArray version, changes;
        bool dialog, exitAfter;
        QString message;  // expected whole message, when a dialog is offered
    };
    // Line ends are CRLF whatever the server used, and blank lines of the change list are dropped:
    // "Faster start\n\n\r\nNew icons\n" gives these two lines.
    const QString optional = "The new version 2.4 is available\r\n\r\nWhat's new:\r\nFaster start\r\nNew icons\r\n";
    // With the program at 23, "24/20" is optional, as 23 is still above the minimum, and "24/24"
    // is mandatory. In the stalled row the first line would parse, but a document that was not
    // received to its end must not count.
    const Row rows[] = {
        {"optional", "plain", "24/20\n", "Faster start\n\n\r\nNew icons\n", true, false, optional},
        {"mandatory", "plain", "24/24", "Faster start\nNew icons",
         true, true,
         "This version of the software is out of date. You must download the current version 2.4 to continue "
         "using the software.\r\n\r\nWhat's new:\r\nFaster start\r\nNew icons\r\n"},
        {"same", "plain", "23/23", "x", false, false, {}},
        {"older", "plain", "22/10", "x", false, false, {}},
        {"noslash", "plain", "24\n20", "x", false, false, {}},
        {"empty", "plain", "", "x", false, false, {}},
        {"chunked", "chunked", "24/20\n", "Faster start\nNew icons\n", true, false, optional},
        {"redirected", "redirect", "24/20\n", "Faster start\nNew icons\n", true, false, optional},
        {"loop", "loop", "24/20\n", "x", false, false, {}},
        {"huge", "huge", {}, {}, false, false, {}},
        {"stalled", "stall", "24/20\n" + QByteArray(100, '#'), "x", false, false, {}},
        {"absent", "plain", {}, {}, false, false, {}},
    };
    for (const Row& row : rows) {
        // Null means that nothing is written, so the server answers for a missing file. The
        // "empty" row has an empty but not null array and does get a document of zero bytes.
        if (!row.version.isNull())
            server.PutDocuments(row.site, row.version, row.changes);
        const TVersionCheck check = CheckForNewVersion(SettingsFor(server.Site(row.mode, row.site)));
        EXPECT_EQ(check.ShowDialog, row.dialog) << row.site;
        EXPECT_EQ(check.ExitAfterDialog, row.exitAfter) << row.site;
        if (row.dialog) {
            EXPECT_EQ(check.Message, row.message) << row.site;
        }
    }
}

TEST(VersionCheck, ChangeListMissingOrTooLargeOffersNothing)
{
    TUpdateServer server;
    ASSERT_TRUE(server.Running());
    // Written with Put because PutDocuments would also create the change list, whose absence is
    // the point here.
    server.Put("nochanges", "download/version/vintrel-version.html", "24/20");
    EXPECT_FALSE(CheckForNewVersion(SettingsFor(server.Site("plain", "nochanges"))).ShowDialog);
    // The limit is inclusive: 65536 bytes are accepted and 65537 are refused, and then the offer
    // is dropped although the version document was good.
    server.PutDocuments("bigchanges", "24/20", QByteArray(64 * 1024 + 1, 'c'));
    EXPECT_FALSE(CheckForNewVersion(SettingsFor(server.Site("plain", "bigchanges"))).ShowDialog);
    server.PutDocuments("justfits", "24/20", QByteArray(64 * 1024, 'c'));
    EXPECT_TRUE(CheckForNewVersion(SettingsFor(server.Site("plain", "justfits"))).ShowDialog);
}

// A redirect may go from https to https but never down to http.
TEST(VersionCheck, HttpsIsNeverFollowedToHttp)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                              "-keyout", key, "-out", cert});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        GTEST_SKIP() << "the openssl command cannot make a test certificate";
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "Qt has no TLS backend";
    // The default configuration is shared by the whole process, so it is kept here to be put back
    // at the end.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    // The certificate signed itself, so it must be added as an authority, and before the first
    // https request takes over the defaults.
    trusting.addCaCertificates(cert);
    QSslConfiguration::setDefaultConfiguration(trusting);

    TUpdateServer secure(cert, key), plain;
    ASSERT_TRUE(secure.Running() && plain.Running());
    for (const TUpdateServer* s : {&secure, &plain})
        s->PutDocuments("site", "24/20", "Faster start");
    // This mode redirects to the given scheme and port, which lets each server send the client to
    // the other one or to itself.
    const QString toSecure = QString("goto/https/%1").arg(secure.Port());
    const QString toPlain = QString("goto/http/%1").arg(plain.Port());
    // Direct https, https to https and http to https succeed. The step down from https to http
    // gives no offer.
    EXPECT_TRUE(CheckForNewVersion(SettingsFor(secure.Site("plain", "site"))).ShowDialog);
    EXPECT_TRUE(CheckForNewVersion(SettingsFor(secure.Site(toSecure, "site"))).ShowDialog);
    EXPECT_TRUE(CheckForNewVersion(SettingsFor(plain.Site(toSecure, "site"))).ShowDialog);
    EXPECT_FALSE(CheckForNewVersion(SettingsFor(secure.Site(toPlain, "site"))).ShowDialog);
    // The refused redirect must not even be asked for. The earlier request to this server had a
    // path starting with "goto", so it cannot be mistaken for one.
    EXPECT_FALSE(plain.Requests().contains("/plain/site/download/version/vintrel-version.html"));
    QSslConfiguration::setDefaultConfiguration(original);
}

TEST(VersionCheck, NobodyListeningIsNoDialog)
{
    // Listening without a port number makes the system pick a free one, which after closing
    // refuses connections.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();  // the port is now refused
    EXPECT_FALSE(CheckForNewVersion(SettingsFor(QString("http://127.0.0.1:%1").arg(port))).ShowDialog);
}

TEST(VersionCheck, SiteAddress)
{
    TUpdateSettings s = TUpdateSettings::FromBuild();
    const QUrl homepage = s.HomepageUrl;
    const std::string key = s.PublicKeyHex;
    // The slash at the end must not be doubled when the download paths are appended.
    ASSERT_TRUE(s.UseSite("https://mirror.example.org/vintrel/"));
    EXPECT_EQ(s.VersionInfoUrl.toString(), "https://mirror.example.org/vintrel/download/version/vintrel-version.html");
    EXPECT_EQ(s.ChangesUrl.toString(), "https://mirror.example.org/vintrel/download/version/vintrel-changes.html");
    EXPECT_EQ(s.DownloadUrl.toString(), "https://mirror.example.org/vintrel/download/vintrel.deb");
    EXPECT_EQ(s.HomepageUrl, homepage);
    EXPECT_EQ(s.PublicKeyHex, key);  // the key is never the site's
    ASSERT_TRUE(s.UseSite("http://127.0.0.1:8080"));
    EXPECT_EQ(s.VersionInfoUrl.toString(), "http://127.0.0.1:8080/download/version/vintrel-version.html");
    // In turn: wrong scheme twice, no scheme, no host, a query, and nothing at all.
    for (const char* bad : {"ftp://mirror/", "file:///tmp/x", "mirror.example.org", "http://", "https://m/?a=1", ""}) {
        QString error;
        EXPECT_FALSE(s.UseSite(bad, &error)) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
    }
}
