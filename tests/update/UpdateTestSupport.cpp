/*
 * Gives the update tests a web server, a signing key and an acting user, all local to the test. A
 * test puts files under a site folder, points the code at the address from Site, and afterwards
 * reads which paths were requested. The remaining helpers work through Qt's event loop: they catch
 * addresses meant for the desktop and act on dialogs from a timer.
 */
#include "UpdateTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <openssl/evp.h>

struct TTestKey::TState {
    EVP_PKEY* key = nullptr;
};

TTestKey::TTestKey() : FState(std::make_unique<TState>())
{
    // When key generation fails, the key stays null and the public hex stays empty.
    FState->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    unsigned char raw[32];
    // Goes in as the room in the buffer and comes back as the number of bytes written.
    size_t length = sizeof raw;
    if (FState->key && EVP_PKEY_get_raw_public_key(FState->key, raw, &length) == 1)
        FPublicHex = QByteArray(reinterpret_cast<const char*>(raw), static_cast<int>(length)).toHex().toStdString();
}

// Defined here, where TState is complete, because the unique_ptr must be able to delete it.
TTestKey::~TTestKey() { EVP_PKEY_free(FState->key); }

QByteArray TTestKey::Sign(const QByteArray& message) const
{
    QByteArray signature(64, '\0');
    size_t length = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 takes no separate digest, hence the null type, and signs the message in a single
    // call. A failure at any step gives an empty array.
    const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, FState->key) == 1 &&
                    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                                   reinterpret_cast<const unsigned char*>(message.constData()),
                                   static_cast<size_t>(message.size())) == 1;
    EVP_MD_CTX_free(ctx);
    return ok ? signature.left(static_cast<int>(length)) : QByteArray();
}

TUpdateServer::TUpdateServer(const QString& certFile, const QString& keyFile)
{
    QStringList args = {VINTREL_SOURCE_DIR "/tests/update/update_server.py", FRoot.path()};
    if (!certFile.isEmpty()) {
        args << certFile << keyFile;
        FScheme = "https";
    }
    // The server's error output goes to the test's own; standard output stays readable here for
    // the port line.
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start("python3", args);
    if (!FProcess.waitForStarted(10000))
        return;
    // Waits for the server to report its port: "port=40123" gives 40123. If it ends or stays
    // silent for 10 s, FPort remains 0 and Running() is false.
    while (FProcess.waitForReadyRead(10000)) {
        const QByteArray line = FProcess.readLine().trimmed();
        if (line.startsWith("port=")) {
            FPort = line.mid(5).toInt();
            return;
        }
    }
}

TUpdateServer::~TUpdateServer()
{
    FProcess.kill();
    // Lets the process end before the members go, as FRoot removes the served folder.
    FProcess.waitForFinished(5000);
}

QString TUpdateServer::Site(const QString& mode, const QString& site) const
{
    return QString("%1://127.0.0.1:%2/%3/%4").arg(FScheme).arg(FPort).arg(mode, site);
}

void TUpdateServer::Put(const QString& site, const QString& relative, const QByteArray& data) const
{
    const QString path = FRoot.path() + "/" + site + "/" + relative;
    // The relative path may name folders that do not exist yet, as download/version does at first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

void TUpdateServer::PutDocuments(const QString& site, const QByteArray& version, const QByteArray& changes) const
{
    Put(site, "download/version/vintrel-version.html", version);
    Put(site, "download/version/vintrel-changes.html", changes);
}

QStringList TUpdateServer::Requests() const
{
    QFile f(FRoot.path() + "/requests.log");
    // No log yet reads as no requests.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>

TOpenedUrls::TOpenedUrls()
{
    // Qt calls the handler by its name, so Open must remain a slot with that spelling. A scheme
    // has one handler per process, so a second instance would displace the first.
    for (const char* scheme : {"file", "http", "https"})
        QDesktopServices::setUrlHandler(scheme, this, "Open");
}

TOpenedUrls::~TOpenedUrls()
{
    for (const char* scheme : {"file", "http", "https"})
        QDesktopServices::unsetUrlHandler(scheme);
}

TUserScript::TUserScript(std::function<void()> step)
{
    // The connection ends with FTimer, so the step cannot run after this object is gone.
    QObject::connect(&FTimer, &QTimer::timeout, std::move(step));
    FTimer.start(5);
}

TBoxAnswerer::TBoxAnswerer()
    : FScript([this] {
          // Between dialogs, or when the modal widget is another kind, the cast gives null and the
          // tick does nothing.
          if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
              texts.append(box->text());
              box->accept();
          }
      })
{
}
