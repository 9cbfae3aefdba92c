/*
 * Checks the verification of a package's detached Ed25519 signature, first with keys made in the
 * test and then with the output of the release tool. The first test changes one input at a time
 * and expects the verdict that names that input. The second makes a key and a signature through
 * the command line tool, so that a change of format on either side shows up here.
 */
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "UpdateTestSupport.h"
#include "update/uUpdateSignature.h"

namespace {

// A view without a copy: the array must outlive the span. A temporary is fine within the one call
// it is passed to.
std::span<const uint8_t> Bytes(const QByteArray& a)
{
    return {reinterpret_cast<const uint8_t*>(a.constData()), static_cast<std::size_t>(a.size())};
}

}  // namespace

TEST(UpdateSignature, OnlyTheKeysSignatureOverTheSameBytesPasses)
{
    const TTestKey key, otherKey;
    const QByteArray package = QByteArray("!<arch>\ndebian-binary ") + QByteArray(5000, 'p');
    const QByteArray signature = key.Sign(package);
    ASSERT_EQ(signature.size(), 64);

    // One bit is changed in each copy, the smallest damage that has to be noticed; the lengths
    // stay right.
    QByteArray tampered = package;
    tampered[100] = tampered[100] ^ 1;
    QByteArray badSignature = signature;
    badSignature[10] = badSignature[10] ^ 0x80;

    struct Row {
        const char* what;
        QByteArray message, signature;
        std::string key;
        TSignatureCheck expected;
    };
    // Length and content fail differently. A 63-byte signature or the 88 characters of its base64
    // form is malformed, while 64 wrong bytes are a bad signature. A key that is empty, 62 digits
    // long or 64 letters 'g' counts as no key at all.
    const Row rows[] = {
        {"valid", package, signature, key.PublicHex(), scValid},
        {"upper-case key", package, signature, QByteArray::fromStdString(key.PublicHex()).toUpper().toStdString(),
         scValid},
        {"tampered file", tampered, signature, key.PublicHex(), scBadSignature},
        {"tampered signature", package, badSignature, key.PublicHex(), scBadSignature},
        {"another key", package, signature, otherKey.PublicHex(), scBadSignature},
        {"short signature", package, signature.left(63), key.PublicHex(), scMalformedSignature},
        {"empty signature", package, {}, key.PublicHex(), scMalformedSignature},
        {"text signature", package, signature.toBase64(), key.PublicHex(), scMalformedSignature},
        {"no key built in", package, signature, "", scNoKey},
        {"key not hex", package, signature, std::string(64, 'g'), scNoKey},
        {"key too short", package, signature, key.PublicHex().substr(2), scNoKey},
        {"empty file", {}, key.Sign({}), key.PublicHex(), scValid},
    };
    for (const Row& row : rows)
        EXPECT_EQ(VerifyDetachedSignature(Bytes(row.message), Bytes(row.signature), row.key), row.expected)
            << row.what;
}

// What the release tool writes is what the program accepts.
TEST(UpdateSignature, ReleaseToolSignsWhatTheProgramChecks)
{
    QTemporaryDir dir;
    const QString tool = VINTREL_SOURCE_DIR "/tools/sign-release";
    QProcess genkey;
    genkey.start(tool, {"genkey", dir.filePath("release.pem")});
    ASSERT_TRUE(genkey.waitForFinished(30000));
    // Skips just when the tool itself says that openssl is missing; another failure still reaches
    // the assertion below.
    if (genkey.exitCode() != 0 && genkey.readAllStandardError().contains("openssl is needed"))
        GTEST_SKIP() << "the openssl command is not installed";
    ASSERT_EQ(genkey.exitCode(), 0);
    const std::string publicHex = genkey.readAllStandardOutput().trimmed().toStdString();
    // 32 key bytes written as hex digits.
    ASSERT_EQ(publicHex.size(), 64u);

    QFile package(dir.filePath("vintrel.deb"));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    const QByteArray bytes(70000, 'd');
    package.write(bytes);
    package.close();
    // The package is closed by now, so the tool reads all 70000 bytes and not merely what had left
    // the file's buffer.
    QProcess sign;
    sign.start(tool, {"sign", dir.filePath("release.pem"), package.fileName()});
    ASSERT_TRUE(sign.waitForFinished(30000));
    ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();

    QFile sig(package.fileName() + ".sig");
    ASSERT_TRUE(sig.open(QIODevice::ReadOnly));
    const QByteArray signature = sig.readAll();
    EXPECT_EQ(VerifyDetachedSignature(Bytes(bytes), Bytes(signature), publicHex), scValid);
    // One byte appended to the package has to spoil the signature.
    EXPECT_EQ(VerifyDetachedSignature(Bytes(bytes + "x"), Bytes(signature), publicHex), scBadSignature);
}
