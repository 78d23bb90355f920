/*
 * Sends an escaped exception's text and a stack trace to one replaceable, process-wide handler.
 * Until another is set, the handler logs the text and ignores the stack.
 */
#include "core/utils/uncaught.h"

#include <QDebug>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace lumora {

namespace {
UncaughtHandler& handlerSlot()
{
    // Built on first use, so it is ready even for a report during static initialisation.
    static UncaughtHandler handler = [](const QString& error, const QString&) {
        qCritical().noquote() << "uncaught:" << error;
    };
    return handler;
}
} // namespace

void setUncaughtHandler(UncaughtHandler handler) { handlerSlot() = std::move(handler); }

// The stack shows where the report is made, not where the exception was thrown.
void reportUncaught(std::exception_ptr error) { handlerSlot()(describeException(error), currentStack()); }

QString describeException(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("non-standard exception");
    }
}

QString currentStack()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    // backtrace_symbols allocates one block for the array and its strings, so a single free
    // releases both.
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    if (!symbols)
        return {};
    QStringList lines;
    // Starts at 1 to leave out this function's own frame.
    for (int i = 1; i < count; ++i)
        lines << QString::fromLocal8Bit(symbols.get()[i]);
    return lines.join(QLatin1Char('\n'));
}

} // namespace lumora
