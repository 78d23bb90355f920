// The slow endless back-and-forth behind the connect button's breathing and the health dot: its
// curve, one shared tick for every pulse, and stillness while stopped or covered.
#include "shared/paced_pulse.h"
#include "test_program.h"

#include <QSignalSpy>
#include <QWindow>
#include <QtTest>

using namespace lumora;

class TestPacedPulse : public QObject {
    Q_OBJECT
private slots:
    void curve_data()
    {
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<double>("value");
        // 2 s each way, eased in and out.
        QTest::newRow("start") << qint64(0) << 0.0;
        QTest::newRow("quarter way, easing in") << qint64(500) << 0.125;
        QTest::newRow("half way") << qint64(1000) << 0.5;
        QTest::newRow("three quarters, easing out") << qint64(1500) << 0.875;
        QTest::newRow("far end") << qint64(2000) << 1.0;
        QTest::newRow("on the way back") << qint64(2500) << 0.875;
        QTest::newRow("back") << qint64(4000) << 0.0;
        QTest::newRow("next cycle") << qint64(4500) << 0.125;
    }
    void curve()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(double, value);
        QCOMPARE(PacedPulse::valueAt(elapsedMs, 2000), value);
    }

    void pulsesStartedApartMoveInStep()
    {
        PacedPulse first;
        first.setRunning(true);
        QTest::qWait(300);
        PacedPulse second;
        QSignalSpy moved(&second, &PacedPulse::valueChanged);
        second.setRunning(true);
        QVERIFY(moved.wait(1000));
        QVERIFY(moved.wait(1000)); // a step of the tick, not the start
        QVERIFY(second.value() > 0);
        QCOMPARE(first.value(), second.value());
    }

    void stoppedPulseRestsAtStart()
    {
        PacedPulse pulse;
        pulse.setRunning(true);
        QTRY_VERIFY(pulse.value() > 0);
        pulse.setRunning(false);
        QCOMPARE(pulse.value(), 0.0);
        QSignalSpy moved(&pulse, &PacedPulse::valueChanged);
        QVERIFY(!moved.wait(3 * 1000 / PacedPulse::stepsPerSecond));
    }

    void coveredWindowHoldsStill()
    {
        QWindow window; // not shown: nothing of it is exposed
        PacedPulse pulse;
        pulse.setWindow(&window);
        QSignalSpy moved(&pulse, &PacedPulse::valueChanged);
        pulse.setRunning(true);
        QVERIFY(!moved.wait(3 * 1000 / PacedPulse::stepsPerSecond));
        QCOMPARE(pulse.value(), 0.0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(pulse.value() > 0);
    }
};

LUMORA_TEST_MAIN(TestPacedPulse)
#include "tst_paced_pulse.moc"
