// The in-place resolv.conf path on a real file: written, never replaced (it may be a bind mount),
// backed up in the record before it changes, and put back only while it still holds our text.
#include "core/platform/linux/system_dns.h"
#include "test_program.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace lumora;

namespace {
// Runs SystemDns against a resolv.conf in a temporary directory, so the machine's own file is
// never touched. A test writes the starting text, calls apply with a callback that plays the part
// of the record's storage, then looks at the file's content and inode. The round trip goes on to
// reload the last stored record from JSON and revert from that, as after a restart.
const QByteArray original = "nameserver 192.168.1.1\nsearch lan\n";

// Opening for writing truncates the existing file and keeps its inode, so this helper doesn't
// disturb the inode comparison.
bool write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// An unreadable file and an empty one both come back as empty bytes.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Equal numbers before and after show that the file was rewritten; a new file renamed over it
// would normally have another inode.
ino_t inode(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

template <typename T>
T await(QCoro::Task<T> task)
{
    // Runs an event loop until the task is done, so the tests can stay ordinary functions.
    return QCoro::waitFor(std::move(task));
}
} // namespace

class TestSystemDns : public QObject {
    Q_OBJECT
private slots:
    void withoutResolvedOrResolvconfTheFileIsTheWay()
    {
        QTemporaryDir dir;
        ProcessRunner runner;
        // The program search is limited to a folder that holds nothing but resolv.conf, so the
        // result doesn't depend on what the machine has installed.
        SystemDns dns(runner, {.resolvConf = dir.filePath("resolv.conf"), .programFolders = {dir.path()}});
        QVERIFY(write(dir.filePath("resolv.conf"), original));
        QCOMPARE(int(dns.method()), int(TunnelRecord::Dns::file));
    }

    void rewritesInPlaceAndPutsBack_data()
    {
        QTest::addColumn<QByteArray>("meanwhile"); // what someone else writes while the tunnel is up
        QTest::addColumn<QByteArray>("after");
        // An empty value means nobody writes in between, and the original must return. In the
        // other row the foreign text must survive the revert.
        QTest::newRow("untouched meanwhile") << QByteArray() << original;
        QTest::newRow("rewritten by someone else") << QByteArray("nameserver 10.1.1.1\n")
                                                    << QByteArray("nameserver 10.1.1.1\n");
    }

    void rewritesInPlaceAndPutsBack()
    {
        QFETCH(QByteArray, meanwhile);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("resolv.conf");
        QVERIFY(write(path, original));
        const ino_t before = inode(path);
        ProcessRunner runner;
        SystemDns dns(runner, {.resolvConf = path, .programFolders = {dir.path()}});

        TunnelRecord record;
        record.interfaceName = "lumora0";
        record.dns = TunnelRecord::Dns::file;
        QList<TunnelRecord> persisted;
        bool backedUpFirst = false;
        const auto applied = await(dns.apply(record, {"10.8.0.1", "fd00::1"}, [&](const TunnelRecord& r) {
            // The backup is on record before the file changes.
            if (!r.resolvConfWritten.isEmpty())
                backedUpFirst = read(path) == original && r.resolvConfBefore == original;
            // Every stored version is kept; the last one is what a restarted service would find.
            persisted << r;
            return Success();
        }));
        QVERIFY(applied.isSuccess());
        QVERIFY(backedUpFirst);
        QCOMPARE(read(path), QByteArray("# Set by LumoraVPN while its tunnel is up; put back when it goes down.\n"
                                        "nameserver 10.8.0.1\nnameserver fd00::1\n"));
        // Checked after apply and again after revert, because both must write into the same file.
        QCOMPARE(inode(path), before);
        QVERIFY(!persisted.isEmpty());
        QCOMPARE(persisted.last().resolvConfBefore, original);

        if (!meanwhile.isEmpty())
            QVERIFY(write(path, meanwhile));
        // What a restarted service would read back from its record.
        const auto reloaded = TunnelRecord::fromJson(persisted.last().toJson());
        QVERIFY(reloaded);
        await(dns.revert(*reloaded));
        QCOMPARE(read(path), after);
        QCOMPARE(inode(path), before);
    }

    void aFailedBackupChangesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("resolv.conf");
        QVERIFY(write(path, original));
        ProcessRunner runner;
        SystemDns dns(runner, {.resolvConf = path, .programFolders = {dir.path()}});
        TunnelRecord record;
        record.dns = TunnelRecord::Dns::file;
        // Storing succeeds until the record carries the text about to be written, then fails.
        // Apply must stop there: changing the file without a stored backup would leave nothing to
        // restore from.
        const auto applied = await(dns.apply(record, {"10.8.0.1"}, [](const TunnelRecord& r) -> Result<void> {
            if (r.resolvConfWritten.isEmpty())
                return Success();
            return Failure{AppError{"TUNNEL_FILE_ERROR", "disk full", {}}};
        }));
        QVERIFY(applied.isFailure());
        QCOMPARE(read(path), original);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestSystemDns)
#include "tst_system_dns.moc"
