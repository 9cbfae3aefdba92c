/*
 * Asks the update site whether a newer version exists and, through a dialog, downloads the
 * package, checks its signature and hands it to the desktop. CheckForNewVersion fetches two small
 * documents and turns them into a TVersionCheck, which the dialog shows. Both sides use Fetch,
 * which looks synchronous but runs an event loop, so clicks and close events arrive in the middle
 * of a download. FDownloading, FCancel and FReply carry such an event to the running transfer. The
 * dialog's Tag holds the result: 1 starts the program, 0 ends it.
 */
#include "update/uNewVersionCheck.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <fmt/printf.h>
#include <functional>
#include <span>

#include "app/Config.h"
#include "app/uPictures.h"
#include "app/uTranslate.h"
#include "update/UpdateConfig.h"
#include "update/uUpdateSignature.h"
#include "update/uVersionDocument.h"

#ifdef VINTREL_UPDATE_MODULE
// The module's pictures are the program's resource, registered by the program.
static void InitUpdateResources() {}
#else
// Stands outside the namespace below, since Q_INIT_RESOURCE refers to a function in the global
// one.
static void InitUpdateResources() { Q_INIT_RESOURCE(icons); }
#endif

namespace {

const char kUserAgent[] = "Mozilla/4.0 (compatible; MyApp)";
const char kVersionInfoPath[] = "/download/version/vintrel-version.html";
const char kChangesPath[] = "/download/version/vintrel-changes.html";
const char kDownloadPath[] = "/download/vintrel.deb";
constexpr int kMaxRedirects = 10;
// An Ed25519 signature has 64 bytes; the limit merely keeps a wrong answer, such as a web page,
// from growing in memory.
constexpr qint64 kMaxSignatureBytes = 4096;

// The dialog picks its message by these kinds; those without a text of their own show the error
// string of the fetch.
enum TFetchFailure { ffNone, ffAddress, ffNetwork, ffHttpStatus, ffTooLarge, ffTimeout, ffCancelled, ffWrite };

// The pointers are borrowed, and what they point to must live until Fetch returns.
struct TFetchOptions {
    bool followRedirects = false;
    // The longest gap between two signs of life, not a limit on the whole transfer.
    int idleTimeoutMs = 10000;
    qint64 maxBytes = 64 * 1024;
    QIODevice* sink = nullptr;  // nullptr: the body is kept in memory
    std::function<void(QNetworkReply*, qint64 received)> onProgress;
    QPointer<QNetworkReply>* current = nullptr;  // where an Abort finds the transfer
    // Read after the transfer has ended. Setting it stops nothing by itself; the caller also
    // aborts the reply found through `current`.
    const bool* cancel = nullptr;
};

// After a failure the body is empty, so half a document cannot be parsed by mistake. With a sink
// it is empty on success too.
struct TFetchResult {
    TFetchFailure failure = ffNone;
    QByteArray body;
    QString error;
};

// One GET that ends, whatever the server does: no byte for idleTimeoutMs, a
// body beyond maxBytes (announced or received), a cancel, or the transfer's
// own end. Redirects stay within kMaxRedirects and never go from https to http.
TFetchResult Fetch(QNetworkAccessManager& http, const QUrl& url, const TFetchOptions& options)
{
    TFetchResult result;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) {
        result.failure = ffAddress;
        result.error = QString("%1 is not a web address").arg(url.toString());
        return result;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    // With the manual policy a redirect ends the transfer with its 3xx status, which is reported
    // below as an HTTP failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         options.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                 : QNetworkRequest::ManualRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    QNetworkReply* reply = http.get(request);
    // The socket is read only as fast as we take the data, so no more than
    // this is ever held in memory at once.
    reply->setReadBufferSize(qMin<qint64>(options.maxBytes + 1, 1024 * 1024));
    if (options.current)
        *options.current = reply;

    // Every connection below has the loop as its context, so none outlives
    // this call even though the reply is deleted later.
    QEventLoop loop;
    // Restarted by headers, redirects and data, so a slow transfer may take as long as it likes
    // while something keeps arriving.
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(options.idleTimeoutMs);
    qint64 received = 0;
    // The first failure is kept. It is stored before abort(), because aborting finishes the reply
    // with an error of its own, which must not hide the real reason.
    const auto fail = [&](TFetchFailure failure, const QString& error) {
        if (result.failure == ffNone) {
            result.failure = failure;
            result.error = error;
        }
        reply->abort();
    };
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] { fail(ffTimeout, "no data arrived in time"); });
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&] { idle.start(); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        idle.start();
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // Refuses by the announced length before the body is taken. Exactly maxBytes is still
        // accepted.
        if (known && length > options.maxBytes)
            fail(ffTooLarge, QString("the server announces %1 bytes").arg(length));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        idle.start();
        const QByteArray data = reply->readAll();
        received += data.size();
        // Counted before storing, so the piece that crosses the limit reaches neither the memory
        // nor the sink. This also covers bodies that announce no length.
        if (received > options.maxBytes) {
            fail(ffTooLarge, QString("more than %1 bytes").arg(options.maxBytes));
            return;
        }
        if (!options.sink)
            result.body += data;
        else if (options.sink->write(data) != data.size()) {
            fail(ffWrite, options.sink->errorString());
            return;
        }
        if (options.onProgress)
            options.onProgress(reply, received);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    idle.start();
    // A reply that is already finished would not signal again, and the loop would wait forever.
    if (!reply->isFinished())
        loop.exec();
    idle.stop();
    // The reply is about to be deleted, so an Abort that comes later must not find it.
    if (options.current)
        *options.current = nullptr;

    // Checked ahead of the reply's own error, since an aborted reply looks like a network failure.
    // A failure recorded earlier, such as a timeout, keeps its place.
    if (result.failure == ffNone && options.cancel && *options.cancel) {
        result.failure = ffCancelled;
        result.error = "cancelled";
    }
    if (result.failure == ffNone) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt reports a 404 as an error too, but there the status tells more. So a refused
        // connection (status 0) or a 200 broken off halfway is a network failure, while 404 falls
        // through to "HTTP 404 Not Found".
        if (reply->error() != QNetworkReply::NoError && (status < 300 || status == 0)) {
            result.failure = ffNetwork;
            result.error = reply->errorString();
        } else if (status < 200 || status > 299) {
            result.failure = ffHttpStatus;
            result.error = QString("HTTP %1 %2")
                               .arg(status)
                               .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                               .trimmed();
        } else if (reply->bytesAvailable() > 0) {
            // Data that came with the end of the transfer.
            const QByteArray rest = reply->readAll();
            // The limit and the sink apply to this remainder just as they do in the readyRead
            // handler.
            received += rest.size();
            if (received > options.maxBytes) {
                result.failure = ffTooLarge;
                result.error = QString("more than %1 bytes").arg(options.maxBytes);
            } else if (!options.sink)
                result.body += rest;
            else if (options.sink->write(rest) != rest.size()) {
                result.failure = ffWrite;
                result.error = options.sink->errorString();
            }
        }
    }
    // Deleted later rather than now, because signals of the reply may still be on their way.
    reply->deleteLater();
    if (result.failure != ffNone)
        result.body.clear();
    return result;
}

// Slashes at the end of the site's path are dropped, as `path` brings its own: "/vintrel/" and
// "/download/vintrel.deb" give "/vintrel/download/vintrel.deb".
QUrl UnderSite(QUrl site, const char* path)
{
    QString base = site.path();
    while (base.endsWith('/'))
        base.chop(1);
    site.setPath(base + path);
    return site;
}

}  // namespace

TUpdateSettings TUpdateSettings::FromBuild()
{
    TUpdateSettings s;
    s.VersionInfoUrl = QUrl(VINTREL_VERSION_INFO_URL);
    s.ChangesUrl = QUrl(VINTREL_CHANGES_URL);
    s.DownloadUrl = QUrl(VINTREL_DOWNLOAD_URL);
    s.HomepageUrl = QUrl(VINTREL_HOMEPAGE_URL);
    s.ProgramVersion = VINTREL_PROGRAM_VERSION_NUMBER;
    s.PublicKeyHex = VINTREL_UPDATE_PUBLIC_KEY;
    s.UpdateFileName = "zvl_update.deb";
    s.TempFolder = QDir::tempPath();
    return s;
}

// Changes all three addresses or none: a refused site leaves the settings as they were. Homepage
// and public key stay the build's, so a package from another site still needs a signature by the
// same key.
bool TUpdateSettings::UseSite(const QString& base, QString* error)
{
    const QUrl site(base, QUrl::StrictMode);
    const QString scheme = site.scheme().toLower();
    // A query or fragment would be carried along into each address built from the site, so both
    // are refused.
    if (!site.isValid() || (scheme != "http" && scheme != "https") || site.host().isEmpty() || site.hasQuery() ||
        site.hasFragment()) {
        if (error)
            *error = base + " is not an http or https address";
        return false;
    }
    VersionInfoUrl = UnderSite(site, kVersionInfoPath);
    ChangesUrl = UnderSite(site, kChangesPath);
    DownloadUrl = UnderSite(site, kDownloadPath);
    return true;
}

// Blocks until the answers are in, while events are still handled. Every failure returns the
// untouched result, which means no dialog, so an unreachable server does not keep the program from
// starting.
TVersionCheck CheckForNewVersion(const TUpdateSettings& settings)
{
    TVersionCheck check;
    // One manager for both fetches; the replies belong to it and go with it at the latest.
    QNetworkAccessManager http;
    TFetchOptions options;
    options.followRedirects = true;
    options.idleTimeoutMs = settings.ReadTimeoutMs;
    options.maxBytes = settings.MaxDocumentBytes;

    const TFetchResult version = Fetch(http, settings.VersionInfoUrl, options);
    if (version.failure != ffNone)
        return check;
    const auto published = ParseVersionDocument(version.body.toStdString());
    if (!published)
        return check;
    const TUpdateOffer offer = DecideUpdate(*published, settings.ProgramVersion);
    // Nothing to offer: the change list would not be shown, so it is not asked for.
    if (offer == uoNone)
        return check;
    // Without its change list an offer is dropped, a mandatory one included.
    const TFetchResult changes = Fetch(http, settings.ChangesUrl, options);
    if (changes.failure != ffNone)
        return check;
    check.ShowDialog = true;
    check.ExitAfterDialog = offer == uoMandatory;
    check.Message =
        QString::fromStdString(BuildUpdateMessage(offer, *published, ParseChangeList(changes.body.toStdString())));
    return check;
}

// Builds the fixed layout. Captions and message are filled in by FormShow each time the dialog is
// shown.
TfrmNewVersion::TfrmNewVersion(const TUpdateSettings& settings, const TVersionCheck& check, QWidget* parent)
    : QDialog(parent), FSettings(settings), FMessage(check.Message), FExitAfterDialog(check.ExitAfterDialog)
{
    // Has to come before Picture below, which needs the icons registered.
    InitUpdateResources();
    setObjectName("frmNewVersion");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(420, 189);
    QFont font("Segoe UI");
    font.setStyleHint(QFont::SansSerif);
    // Sized in pixels because the controls have fixed pixel positions; a point size would grow
    // with the screen's resolution and no longer fit.
    font.setPixelSize(12);
    setFont(font);

    // The message's place; a change list longer than it scrolls instead of
    // being cut off.
    MessageArea = new QScrollArea(this);
    MessageArea->setObjectName("MessageArea");
    MessageArea->setGeometry(90, 11, 327, 115);
    MessageArea->setFrameShape(QFrame::NoFrame);
    MessageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The label takes the width of the area, wraps there and grows downwards, so a vertical bar is
    // enough.
    MessageArea->setWidgetResizable(true);
    MessageArea->viewport()->setAutoFillBackground(false);
    Label1 = new QLabel;
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The server's text is shown as it stands, never as markup.
    Label1->setTextFormat(Qt::PlainText);
    Label1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    MessageArea->setWidget(Label1);
    // Has to follow setWidget, which switches the label's background fill on.
    Label1->setAutoFillBackground(false);

    VirtualImage1 = new QLabel(this);
    VirtualImage1->setObjectName("VirtualImage1");
    VirtualImage1->setGeometry(9, 15, 70, 75);
    VirtualImage1->setAlignment(Qt::AlignCenter);
    VirtualImage1->setPixmap(Picture("update-icon").pixmap(QSize(64, 64)));

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setGeometry(8, 133, 409, 17);
    // The range is percent, as computed by the progress handler in DownloadAndVerify.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();

    btUpdateNow = new QPushButton(this);
    btUpdateNow->setObjectName("btUpdateNow");
    btUpdateNow->setGeometry(221, 153, 100, 25);
    btUpdateNow->setDefault(true);
    btCancel = new QPushButton(this);
    btCancel->setObjectName("btCancel");
    btCancel->setGeometry(334, 153, 75, 25);
    connect(btUpdateNow, &QPushButton::clicked, this, &TfrmNewVersion::btUpdateNowClick);
    connect(btCancel, &QPushButton::clicked, this, &TfrmNewVersion::btCancelClick);
}

TfrmNewVersion::~TfrmNewVersion() = default;

void TfrmNewVersion::showEvent(QShowEvent* event)
{
    // Spontaneous events come from the window system, for example when a minimised window returns.
    // FormShow would then reset the Abort caption in the middle of a download.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen()) {
        // Centres the window with its frame in the part of the screen that panels leave free.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TfrmNewVersion::FormShow()
{
    // Starts as "go on"; FormClose takes it back when leaving has to end the program.
    Tag = 1;
    setWindowTitle(" " + QApplication::applicationName());
    btUpdateNow->setText(TranslateQ("Update Now"));
    btCancel->setText(FExitAfterDialog ? TranslateQ("Exit") : TranslateQ("Skip"));
    QString text = FMessage;
    text.replace("\r\n", "\n");
    Label1->setText(text);
}

// Reads FExitAfterDialog at closing time, because btUpdateNowClick may have set it since the
// dialog was shown.
void TfrmNewVersion::FormClose()
{
    if (FExitAfterDialog)
        Tag = 0;
}

void TfrmNewVersion::closeEvent(QCloseEvent* event)
{
    // The close box while a transfer runs is an Abort; the dialog closes
    // once the transfer has ended.
    if (FDownloading) {
        event->ignore();
        btCancelClick();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape ends up here, and so does QDialog's own closeEvent. During a transfer it counts as Abort,
// like the close box.
void TfrmNewVersion::reject()
{
    if (FDownloading) {
        btCancelClick();
        return;
    }
    QDialog::reject();
}

// The common end of button, close box and Escape, so Tag is settled here, before QDialog reports
// the dialog as finished.
void TfrmNewVersion::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TfrmNewVersion::btCancelClick()
{
    // The caption is the state: it reads Abort from the start of an update on, and in that state
    // the button cancels instead of closing.
    if (btCancel->text() == TranslateQ("Abort")) {
        // Set before the abort, because the abort leads out of the loop in Fetch, which then looks
        // at this flag to tell a cancel from a network error.
        FCancel = true;
        // Abort ends the transfer at once, also while no data arrives.
        if (FReply)
            FReply->abort();
        return;
    }
    close();
}

// Runs the update from click to close. It returns after the transfer, a possible failure box and
// the closing of the dialog, so the handlers of the close box and the buttons can run while it is
// still active.
void TfrmNewVersion::btUpdateNowClick()
{
    if (FDownloading)
        return;
    // From here on an optional offer ends the program as well, whether the download succeeds or
    // not.
    FExitAfterDialog = true;
    FCancel = false;
    btCancel->setText(TranslateQ("Abort"));
    btUpdateNow->setEnabled(false);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    repaint();
    QCoreApplication::processEvents();

    // True just around the transfer. It must be false again before close() below, which closeEvent
    // would otherwise refuse and treat as an Abort.
    FDownloading = true;
    const QString failure = DownloadAndVerify();
    FDownloading = false;
    delete FHttp;
    FHttp = nullptr;
    // An empty text means that the package was handed over.
    if (!failure.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(),
                        TranslateQ("Failed to download update. Please download manually on website.") + "\n\n" +
                            failure,
                        QMessageBox::Ok, this);
        box.setObjectName("DownloadFailure");
        // The reason may contain text from the server, such as its status phrase, which must not
        // be read as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
        QDesktopServices::openUrl(FSettings.HomepageUrl);
    }
    close();
}

// The file goes first, as rmdir removes nothing but empty folders. Both names are empty until a
// folder has been made, and then nothing happens.
void TfrmNewVersion::DiscardDownload()
{
    if (!FTarget.isEmpty())
        QFile::remove(FTarget);
    if (!FTargetFolder.isEmpty())
        QDir().rmdir(FTargetFolder);
}

// Downloads the package to a file, fetches its signature, checks the saved file and opens it, in
// that order. Returns an empty text on success, otherwise the reason for the user. After success
// the file stays, since the installer reads it when this program may have ended.
QString TfrmNewVersion::DownloadAndVerify()
{
    FHttp = new QNetworkAccessManager(this);
    const auto cancelled = [this] { return TranslateQ("Download is cancelled. Please download manually."); };

    // A folder of our own (mode 0700) in the temporary folder: a fixed name
    // in a folder every user can write could be a link planted by another
    // user, and nobody else may swap the file between its check and its use.
    QTemporaryDir folder(FSettings.TempFolder + "/vintrel-update-XXXXXX");
    if (!folder.isValid())
        return TranslateQ("Cannot create a folder for the download.") + "\n" + folder.errorString();
    // The folder has to survive this function, so its automatic removal is switched off and
    // DiscardDownload does that work.
    folder.setAutoRemove(false);
    FTargetFolder = folder.path();
    FTarget = FTargetFolder + "/" + FSettings.UpdateFileName;

    QFile file(FTarget);
    // NewOnly refuses a file that already exists instead of writing into it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QString error = file.errorString();
        DiscardDownload();
        return error;
    }
    TFetchOptions options;
    // The package must come from the configured address itself; a redirect fails with, for
    // example, "HTTP 302 Found".
    options.followRedirects = false;
    options.idleTimeoutMs = FSettings.StallTimeoutMs;
    options.maxBytes = FSettings.MaxDownloadBytes;
    options.sink = &file;
    options.current = &FReply;
    options.cancel = &FCancel;
    // Called after each piece has been written. With 400 of 1600 bytes received the bar shows 400
    // * 100 / 1600 = 25. A length of 0 is left out, as it would divide by zero.
    options.onProgress = [this](QNetworkReply* reply, qint64 received) {
        // A chunked body, or one of unknown length, keeps the bar at 0.
        const bool chunked = reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (!chunked && known && length > 0) {
            ProgressBar1->setValue(static_cast<int>(qMin<qint64>(100, received * 100 / length)));
            ProgressBar1->repaint();
        }
    };
    const TFetchResult download = Fetch(*FHttp, FSettings.DownloadUrl, options);
    // Writes out what is still buffered; the signature check below reads the file again from disk.
    file.close();
    if (download.failure != ffNone) {
        DiscardDownload();
        switch (download.failure) {
        case ffCancelled:
            return cancelled();
        case ffTimeout:
            // Whole seconds: 1000 ms gives 1, and 1999 ms would also give 1.
            return QString::fromStdString(fmt::sprintf(Translate("The download stalled: no data arrived for %d seconds."),
                                                       FSettings.StallTimeoutMs / 1000));
        case ffTooLarge:
            return TranslateQ("The download is larger than this program accepts.");
        default:
            return download.error;
        }
    }
    if (!QFileInfo::exists(FTarget))
        return TranslateQ("Cannot find downloaded file.");

    QUrl signatureUrl = FSettings.DownloadUrl;
    // Just the path changes, so the signature is looked for beside the package: "vintrel.deb"
    // becomes "vintrel.deb.sig".
    signatureUrl.setPath(signatureUrl.path() + ".sig");
    TFetchOptions sigOptions;
    sigOptions.idleTimeoutMs = FSettings.ReadTimeoutMs;
    sigOptions.maxBytes = kMaxSignatureBytes;
    sigOptions.current = &FReply;
    sigOptions.cancel = &FCancel;
    const TFetchResult signature = Fetch(*FHttp, signatureUrl, sigOptions);
    // Kept apart from the other failures, because a user who pressed Abort should not be told that
    // the signature is missing.
    if (signature.failure == ffCancelled) {
        DiscardDownload();
        return cancelled();
    }
    if (signature.failure != ffNone) {
        DiscardDownload();
        return TranslateQ("The downloaded file could not be verified: its signature is missing.") + "\n" +
               signature.error;
    }

    // Starts as a refusal, so a file that cannot be opened or mapped counts as not verified.
    TSignatureCheck verdict = scBadSignature;
    {
        // The block ends the mapping and closes the file before DiscardDownload may have to delete
        // it.
        QFile saved(FTarget);
        if (saved.open(QIODevice::ReadOnly)) {
            static const uchar kNothing = 0;
            const qint64 size = saved.size();
            // Mapped rather than read, so a large package is not copied into memory. Zero bytes
            // cannot be mapped, so an empty file gets a valid pointer with length 0 and is still
            // checked.
            const uchar* bytes = size > 0 ? saved.map(0, size) : &kNothing;
            if (bytes)
                verdict = VerifyDetachedSignature(
                    std::span<const uint8_t>(bytes, static_cast<std::size_t>(size)),
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(signature.body.constData()),
                                             static_cast<std::size_t>(signature.body.size())),
                    FSettings.PublicKeyHex);
        }
    }
    if (verdict != scValid) {
        DiscardDownload();
        // A malformed signature shares the text of one that does not match; a missing or unusable
        // key has its own, as no other download would help.
        return verdict == scNoKey
                   ? TranslateQ("The downloaded file could not be verified: this program has no key to check it with.")
                   : TranslateQ("The downloaded file could not be verified: its signature does not match.");
    }
    // The package goes to the desktop's handler for its type (a package
    // installer); it is never run as a program.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(FTarget)))
        return TranslateQ("No program is set up to open the downloaded file.");
    return {};
}
