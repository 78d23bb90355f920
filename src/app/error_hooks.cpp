/*
 * Installs process-wide handlers that all end in startupLog(), with the Qt one passing each
 * message on to the handler it replaced. installErrorHooks() must run only once: a second call
 * would store toolkitHook as its own predecessor, and the next message would recurse without end.
 */
#include "app/error_hooks.h"

#include "app/startup_log.h"
#include "core/utils/uncaught.h"

#include <QString>
#include <QtGlobal>

#include <cstdlib>
#include <exception>

namespace lumora {

namespace {
QtMessageHandler defaultMessageHandler = nullptr;

void logZone(const QString& error, const QString& stack)
{
    startupLog(QStringLiteral("ZONE uncaught: ") + error + QLatin1Char('\n') + stack);
}

void toolkitHook(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        QString where;
        // Builds without message context leave file null; the entry then has an empty place.
        if (context.file)
            where = QStringLiteral("%1:%2 %3").arg(QString::fromUtf8(context.file)).arg(context.line)
                        .arg(QString::fromUtf8(context.function ? context.function : ""));
        startupLog(QStringLiteral("Qt error report: ") + message + QLatin1Char('\n') + where);
    }
    if (defaultMessageHandler)
        defaultMessageHandler(type, context, message);
}
} // namespace

void installErrorHooks()
{
    setUncaughtHandler(logZone);
    std::set_terminate([] {
        logZone(describeException(std::current_exception()), currentStack());
        // A terminate handler must not return.
        std::abort();
    });
    defaultMessageHandler = qInstallMessageHandler(toolkitHook);
}

} // namespace lumora
