/*
 * Puts a handler into Qt's message chain that redacts each message, appends it to the rotating
 * file and passes the redacted text on to the handler it displaced. The file object is created
 * before the handler is installed, so the first message already finds it. The file is used only
 * under the mutex, by the handler as well as by the queries.
 */
#include "core/logging/program_log.h"

#include "core/logging/log_redactor.h"
#include "core/logging/rotating_log_file.h"

#include <QDateTime>

#include <memory>
#include <mutex>

namespace lumora {

namespace {
// Qt calls the message handler from any thread (network, render, QML loader).
std::mutex lock;
// Guarded by the mutex above; null until install.
std::unique_ptr<RotatingLogFile> logFile;
QtMessageHandler previousHandler = nullptr;

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "?";
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Redacted once, before the lock is taken: pattern matching does not hold up other threads,
    // and both outputs get the same text.
    const QString redacted = LogRedactor::redact(message);
    {
        // Released before the previous handler runs, so a slow one does not block the file, and
        // one that asks for the log's folder does not deadlock on this non-recursive mutex.
        const std::lock_guard<std::mutex> guard(lock);
        if (logFile) {
            const QString record = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ')
                                   + QLatin1String(levelName(type)) + QLatin1Char(' ')
                                   + QLatin1String(context.category ? context.category : "default")
                                   + QStringLiteral(": ") + redacted + QLatin1Char('\n');
            logFile->append(record.toUtf8());
        }
    }
    if (previousHandler)
        previousHandler(type, context, redacted);
}
} // namespace

void ProgramLog::install(const QString& folder)
{
    {
        const std::lock_guard<std::mutex> guard(lock);
        logFile = std::make_unique<RotatingLogFile>(folder);
    }
    const QtMessageHandler before = qInstallMessageHandler(handle);
    // Installing twice must not make the handler call itself.
    if (before != handle)
        previousHandler = before;
}

QString ProgramLog::folder()
{
    const std::lock_guard<std::mutex> guard(lock);
    // Yields a copy made under the lock, not a reference into an object that a later install would
    // destroy.
    return logFile ? logFile->folder() : QString();
}

QStringList ProgramLog::files()
{
    const std::lock_guard<std::mutex> guard(lock);
    return logFile ? logFile->files() : QStringList();
}

} // namespace lumora
