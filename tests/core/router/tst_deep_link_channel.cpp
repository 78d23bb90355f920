#include "core/platform/deep_link_channel.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;

class TestDeepLinkChannel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void routeOf_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("route"); // "" = ignored
        QTest::newRow("redeem link") << "lumoravpn://redeem/VORER-AB12-CD34-EF56" << "/redeem/VORER-AB12-CD34-EF56";
        QTest::newRow("lower-case code kept as given") << "lumoravpn://redeem/abc" << "/redeem/abc";
        QTest::newRow("scheme case") << "LumoraVPN://redeem/X1" << "/redeem/X1";
        QTest::newRow("no code") << "lumoravpn://redeem/" << "";
        QTest::newRow("extra segment") << "lumoravpn://redeem/a/b" << "";
        QTest::newRow("other host") << "lumoravpn://manage/client/7" << "";
        QTest::newRow("query") << "lumoravpn://redeem/X?next=/manage" << "";
        QTest::newRow("web address") << "https://redeem/X" << "";
        QTest::newRow("plain argument") << "--simulate-tunnel" << "";
    }
    void routeOf()
    {
        QFETCH(QString, link);
        QFETCH(QString, route);
        QCOMPARE(DeepLinkChannel::routeOf(link).value_or(QString()), route);
    }

    void firstLinkArgumentWins()
    {
        const QStringList arguments{"lumoravpn", "--verbose", "lumoravpn://redeem/A1", "lumoravpn://redeem/B2"};
        QCOMPARE(DeepLinkChannel::routeFromArguments(arguments).value_or(QString()), "/redeem/A1");
        QCOMPARE(DeepLinkChannel::routeFromArguments({"lumoravpn://redeem/ONLY-PROGRAM-NAME"}), std::nullopt);
    }

    void secondStartHandsLinkToRunningProgram()
    {
        QVERIFY(!DeepLinkChannel::handOff("/redeem/NOBODY")); // nobody listens yet
        DeepLinkChannel running;
        QVERIFY(running.listen());
        QSignalSpy received(&running, &DeepLinkChannel::routeReceived);
        QVERIFY(DeepLinkChannel::handOff("/redeem/CODE-7"));
        QVERIFY(received.wait(5000));
        QCOMPARE(received.value(0).value(0).toString(), "/redeem/CODE-7");

        QVERIFY(DeepLinkChannel::handOff("/manage")); // delivered, but not a redeem route
        QTest::qWait(200);
        QCOMPARE(received.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDeepLinkChannel)
#include "tst_deep_link_channel.moc"
