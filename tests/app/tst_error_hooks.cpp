// The error hooks feed the start-up log and keep the program running.
#include "app/application.h"
#include "app/error_hooks.h"
#include "app/startup_log.h"
#include "core/utils/task.h"
#include "test_program.h"

#include <QCoroTimer>

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

namespace {
// Set by runErrorHooksTests() to its local directory before the tests run, so logText() may be
// called only while that function is active.
QTemporaryDir* tempDir = nullptr;

// Reads the whole file again on each call, so a polling QTRY_VERIFY sees lines added since the
// last look. A log that cannot be opened yet counts as empty text, which keeps the polling going.
QString logText()
{
    QFile file(tempDir->path() + "/lumora_startup.log");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class Throwing : public QObject {
protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("handler blew up");
        return QObject::event(e);
    }
};

QCoro::Task<> failingTask()
{
    // The sleep suspends the task first, so the exception is thrown from the event loop after
    // spawn() has returned, where no caller could catch it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error("task blew up");
}
} // namespace

class TestErrorHooks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { lumora::installErrorHooks(); }

    void viewErrorIsLoggedAndTheProgramGoesOn()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The faulty call stands on the second line of this source, which together with the URL
        // gives the "qrc:/View.qml:2:" expected below. An error in onCompleted does not stop the
        // item from being created.
        component.setData("import QtQuick\nItem { Component.onCompleted: { undefinedThing.call() } }", QUrl("qrc:/View.qml"));
        std::unique_ptr<QObject> item(component.create());
        QVERIFY(item);
        QTRY_VERIFY(logText().contains("Qt error report: qrc:/View.qml:2: ReferenceError: undefinedThing is not defined"));
    }

    void exceptionInAnEventHandlerIsHandledByThePlatformHook()
    {
        Throwing target;
        // The event queue takes ownership of the event. It is delivered inside processEvents(), so
        // the log can be checked right afterwards without polling.
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        QVERIFY(logText().contains("QApplication error: handler blew up\n"));
    }

    void exceptionEscapingAStartedTaskReachesTheZone()
    {
        lumora::spawn(failingTask());
        QTRY_VERIFY(logText().contains("ZONE uncaught: task blew up\n"));
    }

    void timestampsCarryMicrosecondsOnlyWhenNotZero_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("fraction");
        // Built in local time and turned from milliseconds into microseconds. The rows add their
        // fraction to it: 123456 is 123 ms and 456 µs.
        const qint64 base = QDateTime(QDate(2024, 5, 1), QTime(13, 45, 10)).toMSecsSinceEpoch() * 1000;
        QTest::newRow("milliseconds only") << base + 123000 << ".123";
        QTest::newRow("with microseconds") << base + 123456 << ".123456";
        QTest::newRow("whole second") << base << ".000";
        QTest::newRow("microseconds only") << base + 7 << ".000007";
    }
    void timestampsCarryMicrosecondsOnlyWhenNotZero()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, fraction);
        QCOMPARE(lumora::startupLogTimestamp(micros), "2024-05-01T13:45:10" + fraction);
    }
};

static int runErrorHooksTests(int argc, char** argv)
{
    QTemporaryDir dir;
    tempDir = &dir;
    // Set before the application exists, so that the log goes into the directory logText() reads.
    // The directory is declared before the application and so outlives it.
    qputenv("TMPDIR", dir.path().toUtf8());
    lumora::Application app(argc, argv);
    TestErrorHooks test;
    return QTest::qExec(&test, argc, argv);
}
LUMORA_TEST_ENTRY(runErrorHooksTests)
#include "tst_error_hooks.moc"
