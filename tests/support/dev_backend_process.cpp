/*
 * Starts the backend and reads its standard output line by line until one announces the address,
 * which becomes the base URL. Exit of the child or 30 s without that line ends the wait with an
 * error text that includes its standard error. The destructor stops the child before the data
 * directory is deleted.
 */
#include "dev_backend_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace lumora::test {

DevBackendProcess::~DevBackendProcess()
{
    if (_process.state() == QProcess::NotRunning)
        return;
    // Asks the child to end and kills it only if it is still running after 5 s.
    _process.terminate();
    if (!_process.waitForFinished(5000)) {
        _process.kill();
        _process.waitForFinished(5000);
    }
}

bool DevBackendProcess::start(const QStringList& extraArguments)
{
    if (!_dataDir.isValid()) {
        _errorText = QStringLiteral("no temporary directory");
        return false;
    }
    _process.setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 lets the system choose a free port, so the real one is known only from the output.
    _process.start(QStringLiteral(LUMORA_DEVBACKEND_BINARY),
                   QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data-dir"),
                               _dataDir.path()}
                       + extraArguments);
    static const QRegularExpression ready(QStringLiteral("^listening on (https://127\\.0\\.0\\.1:\\d+)\\s*$"));
    const QDeadlineTimer deadline(30000);
    QByteArray output;
    while (!deadline.hasExpired()) {
        // Only complete lines are matched, and buffered ones are used up before the check for an
        // exited child.
        if (_process.canReadLine()) {
            output = _process.readLine();
            const auto match = ready.match(QString::fromUtf8(output));
            if (match.hasMatch()) {
                _baseUrl = QUrl(match.captured(1));
                return true;
            }
            continue;
        }
        if (_process.state() == QProcess::NotRunning)
            break;
        _process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    _errorText = QStringLiteral("lumora-devbackend did not start: %1 %2")
                     .arg(QString::fromUtf8(output), QString::fromUtf8(_process.readAllStandardError()));
    return false;
}

QString DevBackendProcess::caPath() const { return _dataDir.filePath(QStringLiteral("dev-ca.pem")); }

} // namespace lumora::test
