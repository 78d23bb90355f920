// The bounds the service holds the server's obfuscation values to, and their bus form.
#include "core/platform/amneziawg_obfuscation.h"
#include "test_program.h"

#include <QtTest>

using namespace lumora;

namespace {
// The base each row of check() starts from, so it must pass on its own: 40 is not above 70, 30 +
// 148 = 178 differs from 50 + 92 = 142, and the four headers are distinct and fit in 32 bits.
// Changing a value here can shift the rows that are built on it.
const AmneziaWgObfuscation checkedValues{.junkPacketCount = 4,
                                         .junkPacketMinSize = 40,
                                         .junkPacketMaxSize = 70,
                                         .initPacketJunkSize = 30,
                                         .responsePacketJunkSize = 50,
                                         .initPacketMagicHeader = 1020304050,
                                         .responsePacketMagicHeader = 2030405060,
                                         .underloadPacketMagicHeader = 3040506070,
                                         .transportPacketMagicHeader = 4050607080};
} // namespace

// Changes one field at a time from a valid base, so each refusal has a single cause, then checks
// the list form and the default value.
class TestAmneziaWgObfuscation : public QObject {
    Q_OBJECT
private slots:
    void check_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("named"); // part of the refusal
        // An empty field name matches no entry in the table, so the base values are checked
        // unchanged.
        QTest::newRow("as given") << "" << qint64(0) << true << "";
        QTest::newRow("jc 0") << "jc" << qint64(0) << true << "";
        QTest::newRow("jc 128") << "jc" << qint64(128) << true << "";
        QTest::newRow("jc 129") << "jc" << qint64(129) << false << "jc";
        QTest::newRow("jc negative") << "jc" << qint64(-1) << false << "jc";
        QTest::newRow("jmin 0") << "jmin" << qint64(0) << true << "";
        // One above the base jmax of 70; the row after it shows that equality is allowed.
        QTest::newRow("jmin above jmax") << "jmin" << qint64(71) << false << "jmin";
        QTest::newRow("jmin equal to jmax") << "jmin" << qint64(70) << true << "";
        QTest::newRow("jmax 1280") << "jmax" << qint64(1280) << true << "";
        QTest::newRow("jmax 1281") << "jmax" << qint64(1281) << false << "jmax";
        // 1132 + 148 = 1280, the same figure as the jmax limit. s2 has the same bound although its
        // message is only 92 bytes long.
        QTest::newRow("s1 1132") << "s1" << qint64(1132) << true << "";
        QTest::newRow("s1 1133") << "s1" << qint64(1133) << false << "s1";
        QTest::newRow("s2 1133") << "s2" << qint64(1133) << false << "s2";
        QTest::newRow("s2 negative") << "s2" << qint64(-5) << false << "s2";
        // 86 + 92 = 178 = 30 + 148: both padded handshake messages would have the same length.
        // Each value is in range by itself, so only a check across fields can catch this.
        QTest::newRow("s1 + 148 = s2 + 92") << "s2" << qint64(30 + 56) << false << "s1 + 148";
        QTest::newRow("h2 equal to h1") << "h2" << qint64(1020304050) << false << "distintos";
        QTest::newRow("h4 equal to h3") << "h4" << qint64(3040506070) << false << "distintos";
        QTest::newRow("h3 0") << "h3" << qint64(0) << true << "";
        // 4294967296 is one more than 32 bits can hold. The fields are 64-bit so that such a value
        // reaches check() whole; cut to 32 bits it would be 0, which the row above shows is
        // accepted for a header.
        QTest::newRow("h1 past 32 bits") << "h1" << qint64(0x100000000LL) << false << "32 bits";
        QTest::newRow("h4 negative") << "h4" << qint64(-4) << false << "32 bits";
    }

    void check()
    {
        QFETCH(QString, field);
        QFETCH(qint64, value);
        QFETCH(bool, accepted);
        QFETCH(QString, named);
        AmneziaWgObfuscation v = checkedValues;
        // The pointers lead into the local copy v, so writing through them leaves the shared base
        // untouched for the next row.
        const std::pair<const char*, qint64*> fields[] = {
            {"jc", &v.junkPacketCount},          {"jmin", &v.junkPacketMinSize},
            {"jmax", &v.junkPacketMaxSize},      {"s1", &v.initPacketJunkSize},
            {"s2", &v.responsePacketJunkSize},   {"h1", &v.initPacketMagicHeader},
            {"h2", &v.responsePacketMagicHeader}, {"h3", &v.underloadPacketMagicHeader},
            {"h4", &v.transportPacketMagicHeader}};
        for (const auto& [name, target] : fields) {
            if (field == QLatin1String(name))
                *target = value;
        }
        const Result<void> checked = v.check();
        QCOMPARE(checked.isSuccess(), accepted);
        if (!accepted) {
            QCOMPARE(checked.error().code, QString("INVALID_OBFUSCATION"));
            // The message has to name the offending field or rule, not just fail; on a mismatch
            // the whole message is printed.
            QVERIFY2(checked.error().message.contains(named), qPrintable(checked.error().message));
        }
    }

    void busForm()
    {
        QCOMPARE(AmneziaWgObfuscation::fromList(checkedValues.toList()), checkedValues);
        // Index 8 is h4, the last of nine values. 4050607080 is above 2147483647, so a signed
        // 32-bit element would not keep it.
        QCOMPARE(checkedValues.toList().value(8), 4050607080u);
        // A list with too few values must be refused, not filled up with defaults.
        QVERIFY(!AmneziaWgObfuscation::fromList({1, 2, 3}));
        QVERIFY(AmneziaWgObfuscation{}.isDefault());
        QVERIFY(!checkedValues.isDefault());
        // Values left at their defaults pass the same check, so a caller need not treat them as a
        // special case.
        QVERIFY(AmneziaWgObfuscation{}.check().isSuccess());
    }
};

LUMORA_TEST_GUILESS_MAIN(TestAmneziaWgObfuscation)
#include "tst_amneziawg_obfuscation.moc"
