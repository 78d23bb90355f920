#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace lumora {

// The short texts the screens show for sizes, speeds, durations, prices and dates. Units,
// thresholds and month names are fixed and do not follow the interface language. Every printed
// decimal is rounded half up (away from zero) on the digit that is shown.
class AppFormat {
public:
    AppFormat() = delete;

    // "512 B", "1.3 KB", "1024.0 MB", "1.00 GB" (1 KB = 1024 B).
    static QString bytes(qint64 count);
    // "999 Mbps", "2.5 Gbps" (1 Gbps = 1000 Mbps).
    static QString bandwidth(qint64 megabitsPerSecond);
    // "59s", "1m 0s", "3h 5m"; whole units, truncated. A negative span shows as "0s".
    static QString duration(std::chrono::milliseconds span);
    // "38%".
    static QString serverLoad(double percent);
    // "42ms".
    static QString latency(qint64 milliseconds);
    // `value` with exactly `decimals` places, half up: 2.25 with one place is "2.3".
    static QString decimal(double value, int decimals);
    // "$1,234.50", "-$3.00".
    static QString currency(double amount);
    // "05 sept 2024 09:07" in local time; empty for an invalid timestamp.
    static QString dateTime(const QDateTime& timestamp);
    // "05 sept 2024" in local time; empty for an invalid timestamp.
    static QString date(const QDateTime& timestamp);
};

// Data caps (1 GB = 1024 MB): "512 MB", "1 GB", "1.5 GB".
QString formatDataGb(double gigabytes);
// "1023 MB", "1 GB", "1.5 GB".
QString formatDataMb(qint64 megabytes);
// The MB cap when present, else the GB cap, else none.
std::optional<QString> formatCap(std::optional<qint64> capGb, std::optional<qint64> capMb);
// "50 GB/mo", or `noCapLabel` when there is no cap.
QString dataCapLabel(std::optional<qint64> capGb, std::optional<qint64> capMb, const QString& periodSuffix,
                     const QString& noCapLabel);

} // namespace lumora
