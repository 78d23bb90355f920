#include "app/startup_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <chrono>

namespace lumora {

QString startupLogTimestamp(qint64 microsecondsSinceEpoch)
{
    const qint64 micros = microsecondsSinceEpoch % 1000;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(microsecondsSinceEpoch / 1000);
    QString text = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (micros != 0)
        text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

void startupLog(const QString& message)
{
    // Kept open for the life of the process once it could be opened.
    static QFile* file = nullptr;
    if (!file) {
        auto* candidate = new QFile(QDir::tempPath() + QStringLiteral("/lumora_startup.log"));
        if (!candidate->open(QIODevice::WriteOnly | QIODevice::Append)) {
            delete candidate;
            return;
        }
        file = candidate;
    }
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const QString record = startupLogTimestamp(now.count()) + QStringLiteral("  ") + message + QLatin1Char('\n');
    file->write(record.toUtf8());
    file->flush();
}

} // namespace lumora
