// Keys from OpenSSL against the WireGuard tools themselves: `wg pubkey` must derive the same
// public key from our private key.
#include "core/platform/x25519_key_generator.h"
#include "test_program.h"

#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

using lumora::X25519KeyGenerator;

namespace {
// Failures come back as text in angle brackets, which cannot equal a base64 key, so the failed
// comparison shows the cause.
QString wgPubkey(const QString& privateKey)
{
    QProcess wg;
    wg.start(QStringLiteral("wg"), {QStringLiteral("pubkey")});
    if (!wg.waitForStarted(10000))
        return QStringLiteral("<wg did not start>");
    wg.write(privateKey.toLatin1() + '\n');
    // Closing the input gives wg its end of file; without it, wg could go on waiting for input
    // until the timeout.
    wg.closeWriteChannel();
    if (!wg.waitForFinished(10000) || wg.exitCode() != 0)
        return QStringLiteral("<wg failed: %1>").arg(QString::fromLocal8Bit(wg.readAllStandardError()));
    return QString::fromLatin1(wg.readAllStandardOutput()).trimmed();
}
} // namespace

class TestX25519KeyGenerator : public QObject {
    Q_OBJECT
private slots:
    void keysAreBase64OfThirtyTwoBytes()
    {
        const auto pair = X25519KeyGenerator::generate();
        QVERIFY(pair.isSuccess());
        for (const QString& key : {pair.data().privateKey, pair.data().publicKey}) {
            // 32 bytes make ten groups of three, or 40 characters; the last two bytes give three
            // more and one '=', 44 in all.
            QCOMPARE(key.size(), 44);
            QVERIFY(key.endsWith('='));
            // The default decoder skips invalid characters; this option makes them an error.
            const auto decoded = QByteArray::fromBase64Encoding(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            QVERIFY(decoded);
            QCOMPARE(decoded.decoded.size(), 32);
        }
    }

    void publicKeyMatchesWireGuardTools()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("wg")).isEmpty())
            LUMORA_SKIP_MISSING("wireguard-tools (wg) is not installed");
        for (int i = 0; i < 5; ++i) {
            const auto pair = X25519KeyGenerator::generate();
            QVERIFY(pair.isSuccess());
            QCOMPARE(wgPubkey(pair.data().privateKey), pair.data().publicKey);
        }
    }

    void everyPairIsNew()
    {
        QSet<QString> privateKeys;
        for (int i = 0; i < 20; ++i)
            privateKeys.insert(X25519KeyGenerator::generate().data().privateKey);
        // A set drops duplicates, so 20 entries remain only if all 20 private keys differ.
        QCOMPARE(privateKeys.size(), 20);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestX25519KeyGenerator)
#include "tst_x25519_key_generator.moc"
