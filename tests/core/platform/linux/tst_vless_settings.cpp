// What the root service accepts from a caller before a VLESS profile's fields reach the core's
// configuration, which folders it runs a core from, and the document it builds: every field
// value ends up in the document as that value and nothing else.
#include "core/platform/linux/system_core_binary.h"
#include "core/platform/linux/system_core_config.h"
#include "core/platform/linux/vless_settings.h"
#include "test_program.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumora;

namespace {
// Well-formed id of 36 characters that the rows below share, so an id refusal can only come from a
// row that alters it.
const QString goodId = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");
} // namespace

// Three independent checks: the field rules with the values' way into the document, the document's
// fixed entries, and the file rules for a core. Only the last touches the disk and needs root.
class TestVlessSettings : public QObject {
    Q_OBJECT
private slots:
    // Each refused row spoils a single field and keeps the others acceptable, so the field named
    // in the refusal can only be the spoiled one. The accepted rows also show that sni, host and
    // fingerprint may be empty.
    void fields_data()
    {
        QTest::addColumn<QString>("server");
        // Wider than a port on purpose: 65536 has to reach the check as it is, while in 16 bits it
        // would wrap to 0 and repeat the "port zero" row. QFETCH and the u suffixes must keep this
        // same type.
        QTest::addColumn<uint>("port");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("sni");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fingerprint");
        QTest::addColumn<QString>("refused"); // the field named in the refusal, "" when accepted
        QTest::newRow("a name") << "vpn.example.com" << 443u << goodId << "cdn.example.com" << "ws.example.com"
                                << "/ws?ed=2048" << "chrome" << "";
        QTest::newRow("an IPv4 address") << "203.0.113.9" << 8443u << goodId << "" << "" << "/" << "" << "";
        QTest::newRow("an IPv6 address") << "2001:db8::1" << 443u << goodId << "" << "" << "/ws" << "" << "";
        QTest::newRow("quote in the server") << "vpn\".example" << 443u << goodId << "" << "" << "/ws" << "" << "server";
        QTest::newRow("option-like server") << "-config" << 443u << goodId << "" << "" << "/ws" << "" << "server";
        QTest::newRow("a name ending in a number") << "vpn.1" << 443u << goodId << "" << "" << "/ws" << "" << "server";
        QTest::newRow("address written oddly") << "0x7f.1" << 443u << goodId << "" << "" << "/ws" << "" << "server";
        // 300 does not fit in a byte, so this is no address, and failing as an address must not
        // let it through as a name.
        QTest::newRow("four numbers, not an address") << "300.1.1.1" << 443u << goodId << "" << "" << "/ws" << "" << "server";
        QTest::newRow("port zero") << "vpn.example.com" << 0u << goodId << "" << "" << "/ws" << "" << "port";
        QTest::newRow("port too big") << "vpn.example.com" << 65536u << goodId << "" << "" << "/ws" << "" << "port";
        // 35 characters plus the quote make 36 again, so the length is right and only the
        // character is wrong.
        QTest::newRow("id with a quote") << "vpn.example.com" << 443u << goodId.left(35) + "\"" << "" << "" << "/ws" << ""
                                         << "id";
        QTest::newRow("newline in the sni") << "vpn.example.com" << 443u << goodId << "a\nb" << "" << "/ws" << "" << "sni";
        QTest::newRow("space in the host") << "vpn.example.com" << 443u << goodId << "" << "a b" << "/ws" << "" << "host";
        QTest::newRow("path without a slash") << "vpn.example.com" << 443u << goodId << "" << "" << "ws" << "" << "path";
        QTest::newRow("quote in the path") << "vpn.example.com" << 443u << goodId << "" << "" << "/ws\"}" << "" << "path";
        // The path holds a backslash followed by the letter n, not a line break; the sni row above
        // has the real one.
        QTest::newRow("backslash in the path") << "vpn.example.com" << 443u << goodId << "" << "" << "/ws\\n" << "" << "path";
        QTest::newRow("unknown fingerprint") << "vpn.example.com" << 443u << goodId << "" << "" << "/ws" << "--x" << "fingerprint";
    }
    void fields()
    {
        QFETCH(QString, server);
        QFETCH(uint, port);
        QFETCH(QString, id);
        QFETCH(QString, sni);
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(QString, fingerprint);
        QFETCH(QString, refused);
        const Result<VlessSettings> checked = VlessSettings::check(server, port, id, sni, host, path, fingerprint);
        // The guillemets are part of the match: a bare "id" would also be found inside a word such
        // as "invalid". Refused rows end here and never reach the document.
        if (!refused.isEmpty()) {
            QVERIFY(checked.isFailure());
            QVERIFY2(checked.error().message.contains("«" + refused + "»"), qPrintable(checked.error().message));
            return;
        }
        QVERIFY(checked.isSuccess());
        // The values travel into the document unchanged, each in its one place.
        const auto doc = SystemCoreConfig::build(checked.data(), "10.99.0.1", SystemCoreBinary::Dialect::xray);
        const auto& vnext = doc["outbounds"][0]["settings"]["vnext"][0];
        QCOMPARE(QString::fromStdString(vnext["address"].get<std::string>()), server);
        QCOMPARE(vnext["port"].get<uint>(), port);
        QCOMPARE(QString::fromStdString(vnext["users"][0]["id"].get<std::string>()), id);
        const auto& stream = doc["outbounds"][0]["streamSettings"];
        QCOMPARE(QString::fromStdString(stream["wsSettings"]["path"].get<std::string>()), path);
        QCOMPARE(QString::fromStdString(stream["tlsSettings"]["serverName"].get<std::string>()), sni.isEmpty() ? server : sni);
        // Without a fingerprint the key is left out altogether, not written as an empty string.
        QCOMPARE(stream["tlsSettings"].contains("fingerprint"), !fingerprint.isEmpty());
    }

    // The redirection's doors, and the DNS door's resolver, are the core's own; v2ray gets no
    // fingerprint, which it does not know.
    void documentDoors()
    {
        // The fingerprint is set here so that its absence from the document below is due to the
        // v2ray dialect and not to an empty field.
        const VlessSettings settings = VlessSettings::check("vpn.example.com", 443, goodId, "", "", "/ws", "chrome").data();
        const auto doc = SystemCoreConfig::build(settings, "10.99.0.1", SystemCoreBinary::Dialect::v2ray);
        QStringList tags;
        for (const auto& in : doc["inbounds"]) {
            tags << QString::fromStdString(in["tag"].get<std::string>());
            QCOMPARE(in["listen"], "127.0.0.1");
        }
        // The order counts as well as the names: the next checks reach redirect-in and dns-in by
        // index 3 and 4. A mismatch ends the test here, before those lookups.
        QCOMPARE(tags, (QStringList{"socks-in", "http-in", "api-in", "redirect-in", "dns-in"}));
        QCOMPARE(doc["inbounds"][3]["settings"]["followRedirect"], true);
        QCOMPARE(doc["inbounds"][4]["settings"]["address"], "10.99.0.1");
        QVERIFY(!doc["outbounds"][0]["streamSettings"]["tlsSettings"].contains("fingerprint"));
        // Name queries through the tunnel before any private range goes direct.
        QCOMPARE(doc["routing"]["rules"][1]["outboundTag"], "tunnel");
        // The core takes the first rule that matches, so a rule's position decides where traffic
        // goes; the direct rule comes last and gets only what the earlier ones left.
        QCOMPARE(doc["routing"]["rules"].back()["outboundTag"], "direct");
    }

    // Only a core root owns in folders nobody else can change.
    void coreFolders()
    {
        if (geteuid() != 0)
            LUMORA_SKIP_MISSING("needs root to own test files as root");
        // Next to the test program, whose folders root owns (unlike /tmp, which all may write).
        QTemporaryDir dir(QCoreApplication::applicationDirPath() + "/core_folder_XXXXXX");
        // Modes are set outright, here and on the file, so the umask of whoever runs the test has
        // no influence.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString core = dir.filePath("v2ray");
        QFile f(core);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(::chmod(QFile::encodeName(core).constData(), 0755) == 0);
        // The starting point has to be accepted, or the refusals below would prove nothing. The
        // file is empty, so acceptance rests on owner and modes, not on content. From here each
        // step changes one thing and undoes it before the next.
        QVERIFY2(SystemCoreBinary::trusted(core), "the test's folders are root's own and closed to others");
        QCOMPARE(SystemCoreBinary::find({dir.path()})->path, core);
        // 0775 differs from 0755 only in the group's write bit, which is enough for a refusal even
        // though the group is root's.
        QVERIFY(::chmod(QFile::encodeName(core).constData(), 0775) == 0);
        QVERIFY(!SystemCoreBinary::trusted(core));
        QVERIFY(::chmod(QFile::encodeName(core).constData(), 0755) == 0);
        // Only the owner changes; the mode is back at 0755. An owner can change the file's mode
        // and content at will, so a non-root owner is refused.
        QVERIFY(::chown(QFile::encodeName(core).constData(), 65534, 0) == 0);
        QVERIFY(!SystemCoreBinary::trusted(core));
        QVERIFY(::chown(QFile::encodeName(core).constData(), 0, 0) == 0);
        // The file is root's and 0755 again, but 0757 lets others write to its folder, and whoever
        // can do that can swap the file for another.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0757) == 0);
        QVERIFY(!SystemCoreBinary::trusted(core));
        // A relative path would mean a different file depending on the working directory.
        QVERIFY(!SystemCoreBinary::trusted("relative/v2ray"));
        // The folder is still 0757 here, so the search must pass over the same core it returned
        // earlier.
        QVERIFY(!SystemCoreBinary::find({dir.path()}));
        // Closes the folder to others again before the temporary directory is removed at the end
        // of the scope.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0700) == 0);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestVlessSettings)
#include "tst_vless_settings.moc"
