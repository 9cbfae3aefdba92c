#pragma once
// Helpers of the version-check tests: a private web server and a signing key.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

// tests/update/update_server.py on 127.0.0.1, serving a fresh folder; see
// that script for the behaviours the first path segment selects.
class TUpdateServer {
public:
    // With a certificate and its key, the server speaks https.
    explicit TUpdateServer(const QString& certFile = {}, const QString& keyFile = {});
    ~TUpdateServer();
    int Port() const { return FPort; }
    bool Running() const { return FPort > 0; }
    // http://127.0.0.1:PORT/MODE/SITE: the site part as --update-url takes it.
    QString Site(const QString& mode, const QString& site) const;
    // Writes ROOT/SITE/RELATIVE.
    void Put(const QString& site, const QString& relative, const QByteArray& data) const;
    // The version document and change list of SITE.
    void PutDocuments(const QString& site, const QByteArray& version, const QByteArray& changes) const;
    // The paths asked for so far.
    QStringList Requests() const;
    QString Root() const { return FRoot.path(); }

private:
    QTemporaryDir FRoot;
    QProcess FProcess;
    int FPort = 0;
    QString FScheme = "http";
};

// An Ed25519 key made for one test.
class TTestKey {
public:
    TTestKey();
    ~TTestKey();
    std::string PublicHex() const { return FPublicHex; }
    QByteArray Sign(const QByteArray& message) const;

private:
    struct TState;
    std::unique_ptr<TState> FState;
    std::string FPublicHex;
};

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>

// Takes the desktop's "open" for file, http and https addresses while it
// lives, and records what was asked.
class TOpenedUrls final : public QObject {
    Q_OBJECT
public:
    TOpenedUrls();
    ~TOpenedUrls() override;
    QList<QUrl> urls;
public slots:
    void Open(const QUrl& url) { urls.append(url); }
};

// Runs `step` every few milliseconds on the UI thread while it lives, also
// inside the dialogs' own event loops; the way a test acts as the user.
class TUserScript final {
public:
    explicit TUserScript(std::function<void()> step);

private:
    QTimer FTimer;
};

// Answers every message box as it appears with OK and keeps its text.
class TBoxAnswerer final {
public:
    TBoxAnswerer();
    QStringList texts;

private:
    TUserScript FScript;
};

#include <ostream>
// Readable QString values in the tests' failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
