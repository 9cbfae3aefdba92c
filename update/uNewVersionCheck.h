#pragma once
// The start-up version check, the new-version dialog and the download of the
// release package it offers.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <string>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QScrollArea;

struct TUpdateSettings {
    QUrl VersionInfoUrl;
    QUrl ChangesUrl;
    QUrl DownloadUrl;  // the release package; its signature is DownloadUrl + ".sig"
    QUrl HomepageUrl;
    int ProgramVersion = 23;
    std::string PublicKeyHex;         // Ed25519, 64 hex digits; only ever from the build
    QString UpdateFileName;           // saved under a private folder in TempFolder
    QString TempFolder;               // the user's temporary folder
    int ReadTimeoutMs = 10000;        // no byte for this long ends a check request
    int StallTimeoutMs = 30000;       // no byte for this long ends the download
    qint64 MaxDocumentBytes = 64 * 1024;
    qint64 MaxDownloadBytes = qint64(512) * 1024 * 1024;

    // The addresses, key and switches this program was built with.
    static TUpdateSettings FromBuild();
    // --update-url BASE: the site part of the three update addresses becomes
    // BASE (http or https, a path under it allowed); false with a reason when
    // BASE is not such an address.
    bool UseSite(const QString& base, QString* error = nullptr);
};

struct TVersionCheck {
    bool ShowDialog = false;
    bool ExitAfterDialog = false;  // mandatory: the program does not start
    QString Message;
};

// Asks the server; every failure (no network, time-out, HTTP error, a body
// too large, a malformed first line) gives "no dialog" and nothing else.
TVersionCheck CheckForNewVersion(const TUpdateSettings& settings);

class TfrmNewVersion final : public QDialog {
    Q_OBJECT
public:
    TfrmNewVersion(const TUpdateSettings& settings, const TVersionCheck& check, QWidget* parent = nullptr);
    ~TfrmNewVersion() override;

    // 0 when the program is to end after the dialog, else it starts.
    int Tag = 1;

    QScrollArea* MessageArea = nullptr;  // holds Label1
    QLabel* Label1 = nullptr;
    QLabel* VirtualImage1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btUpdateNow = nullptr;
    QPushButton* btCancel = nullptr;

    // Where the last download was saved (empty before one), for the tests.
    QString DownloadTarget() const { return FTarget; }
    bool Downloading() const { return FDownloading; }

public slots:
    void btUpdateNowClick();
    void btCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    void reject() override;

private:
    void FormShow();
    void FormClose();
    // Saves DownloadUrl and checks its signature; returns the failure's
    // message, empty on success.
    QString DownloadAndVerify();
    void DiscardDownload();

    TUpdateSettings FSettings;
    QString FMessage;
    bool FExitAfterDialog = false;
    bool FCancel = false;
    bool FDownloading = false;
    QString FTarget;
    QString FTargetFolder;
    QNetworkAccessManager* FHttp = nullptr;
    QPointer<QNetworkReply> FReply;  // the transfer running now, for Abort
};
