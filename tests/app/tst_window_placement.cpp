// Where the main window opens on displays of every size, panels taken off.
#include "app/window_placement.h"
#include "test_program.h"

#include <QTest>

using namespace lumora;

class TestWindowPlacement : public QObject {
    Q_OBJECT
private slots:
    void fitsTheFreeArea_data()
    {
        QTest::addColumn<QRect>("freeArea");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("topLeft");

        QTest::newRow("full HD") << QRect(0, 0, 1920, 1080) << QSize(380, 640) << QSize(420, 760) << QPoint(750, 180);
        QTest::newRow("1024x640, 32 px panel on top")
            << QRect(0, 32, 1024, 608) << QSize(380, 568) << QSize(420, 568) << QPoint(302, 72);
        QTest::newRow("1366x768, 48 px panel below")
            << QRect(0, 0, 1366, 720) << QSize(380, 640) << QSize(420, 680) << QPoint(473, 40);
        QTest::newRow("second display on the right")
            << QRect(1920, 0, 1280, 800) << QSize(380, 640) << QSize(420, 760) << QPoint(2350, 40);
        QTest::newRow("narrower than the window") << QRect(0, 0, 360, 600) << QSize(360, 560) << QSize(360, 560)
                                                  << QPoint(0, 40);
        QTest::newRow("no display known") << QRect() << QSize(380, 640) << QSize(420, 760) << QPoint(0, 0);
    }
    void fitsTheFreeArea()
    {
        QFETCH(QRect, freeArea);
        const WindowPlacement placement = WindowPlacement::on(freeArea);
        QTEST(placement.minimum, "minimum");
        QTEST(placement.size, "size");
        QTEST(placement.topLeft, "topLeft");
        if (freeArea.isEmpty())
            return;
        // The window and the frame's title bar above it lie on the free area.
        const QRect framed(placement.topLeft - QPoint(0, WindowPlacement::frameAllowance),
                           placement.size + QSize(0, WindowPlacement::frameAllowance));
        QVERIFY(freeArea.contains(framed));
    }
};

LUMORA_TEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
