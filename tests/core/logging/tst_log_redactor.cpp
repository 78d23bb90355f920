#include "core/logging/log_redactor.h"
#include "test_program.h"

#include <QtTest>

using lumora::LogRedactor;

class TestLogRedactor : public QObject {
    Q_OBJECT
private slots:
    void secretsAreMasked_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("secret"); // must be gone
        QTest::addColumn<QString>("kept");   // must stay, so support can still read the line
        const QString key = "cGx1Z2dlZC1rZXktb2YtdGhpcnR5LXR3by1ieXRlcyE=";
        const QString jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1MSJ9.c2lnbmF0dXJl";
        QTest::newRow("bearer header") << "GET /v1/servers Authorization: Bearer a1b2c3d4e5f6" << "a1b2c3d4e5f6" << "/v1/servers";
        QTest::newRow("web token alone") << "refreshed " + jwt + " ok" << jwt << "refreshed";
        QTest::newRow("json token member") << R"({"access_token": "opaque-token-77", "expires_in": 3600})"
                                           << "opaque-token-77" << "expires_in";
        QTest::newRow("json password member") << R"(body {"email":"a@b.c","password":"hunter2!"})" << "hunter2!" << "a@b.c";
        QTest::newRow("name = value") << "password = hunter2 kept" << "hunter2" << "kept";
        QTest::newRow("refresh_token: value") << "refresh_token: r-99-secret, retrying" << "r-99-secret" << "retrying";
        QTest::newRow("wireguard key") << "peer key " + key + " rejected" << key << "rejected";
        QTest::newRow("vless id") << "uuid 3f2b8c1e-9a4d-4e6f-8b21-0c9d7e5a1f34 in use" << "3f2b8c1e-9a4d-4e6f-8b21-0c9d7e5a1f34" << "in use";
        QTest::newRow("voucher code") << "redeem VORER-7K2M-9QXP-4TZA failed" << "VORER-7K2M-9QXP-4TZA" << "failed";
        QTest::newRow("redeem route") << "navigation to \"/redeem/abc-lower\" stopped" << "abc-lower" << "stopped";
        QTest::newRow("wireguard config text")
            << "wg-quick failed for [Interface]\nPrivateKey = some-key\nAddress = 10.8.0.2/32\n[Peer]\nEndpoint = 1.2.3.4:51820"
            << "10.8.0.2" << "wg-quick failed for";
        QTest::newRow("xray config text")
            << R"(core said {"inbounds":[{"port":10808}],"outbounds":[{"settings":{"vnext":[{"address":"edge.example"}]}}]})"
            << "edge.example" << "core said";
    }
    void secretsAreMasked()
    {
        QFETCH(QString, message);
        QFETCH(QString, secret);
        QFETCH(QString, kept);
        const QString redacted = LogRedactor::redact(message);
        QVERIFY2(!redacted.contains(secret), qPrintable(redacted));
        QVERIFY2(redacted.contains(kept), qPrintable(redacted));
    }

    void ordinaryLinesAreUntouched_data()
    {
        QTest::addColumn<QString>("message");
        QTest::newRow("status") << "Transport applied: WireGuard (Madrid 1) at 2026-05-01T13:45:10.123";
        QTest::newRow("error code") << "AppError(TUNNEL_CONNECT_FAILED: No se encontró wg-quick (instala wireguard-tools).)";
        QTest::newRow("address and port") << "Health monitor started: server=10.0.0.1:443";
    }
    void ordinaryLinesAreUntouched()
    {
        QFETCH(QString, message);
        QCOMPARE(LogRedactor::redact(message), message);
    }
};

LUMORA_TEST_APPLESS_MAIN(TestLogRedactor)
#include "tst_log_redactor.moc"
