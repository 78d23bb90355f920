#include "core/utils/app_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace lumora {
namespace {

constexpr qint64 kKilobyte = 1024;
constexpr qint64 kMegabyte = kKilobyte * 1024;
constexpr qint64 kGigabyte = kMegabyte * 1024;

// Fixed on purpose: dates read the same whatever the interface language or system locale.
constexpr std::array<const char*, 12> kSpanishMonths = {
    "ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sept", "oct", "nov", "dic"};

// count / divisor with `decimals` places (at least one), half up, in exact integer arithmetic.
// Only called with count >= 0 and an even divisor.
QString ratio(qint64 count, qint64 divisor, int decimals)
{
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i) {
        scale *= 10;
    }
    const qint64 scaled = count / divisor * scale + (count % divisor * scale + divisor / 2) / divisor;
    return QString::number(scaled / scale) + u'.' + QString::number(scaled % scale).rightJustified(decimals, u'0');
}

// `value` with `decimals` places, half away from zero. Rounds the shortest decimal text that reads
// back as the same double, i.e. the number as the backend wrote it: the binary value of 2.25 is
// an exact tie that printf rounds to even (2.2), and that of 1.15 lies just below the tie (1.1);
// both are meant as 2.3 and 1.2.
QString fixed(double value, int decimals)
{
    if (!std::isfinite(value)) {
        return QString::number(value);
    }
    std::array<char, 512> buffer{}; // the longest fixed form of a double has about 330 characters
    const char* end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value), std::chars_format::fixed).ptr;
    const std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));

    const std::size_t point = text.find('.');
    std::string fraction = point == std::string_view::npos ? std::string() : std::string(text.substr(point + 1));
    fraction.resize(static_cast<std::size_t>(decimals) + 1, '0');
    const bool roundUp = fraction.back() >= '5';
    fraction.pop_back();

    std::string digits = std::string(text.substr(0, point)) + fraction;
    if (roundUp) {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') {
            digits[--i] = '0';
        }
        if (i == 0) {
            digits.insert(digits.begin(), '1');
        } else {
            ++digits[i - 1];
        }
    }

    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string out = value < 0 && !zero ? "-" : "";
    out += digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    if (decimals > 0) {
        out += '.';
        out += digits.substr(digits.size() - static_cast<std::size_t>(decimals));
    }
    return QString::fromLatin1(out);
}

QString twoDigits(int value)
{
    return QString::number(value).rightJustified(2, u'0');
}

QString dayMonthYear(const QDate& day)
{
    return twoDigits(day.day()) + u' ' + QLatin1String(kSpanishMonths[static_cast<std::size_t>(day.month() - 1)]) + u' '
        + QString::number(day.year()).rightJustified(4, u'0');
}

} // namespace

QString AppFormat::bytes(qint64 count)
{
    if (count < kKilobyte) {
        return QString::number(count) + QStringLiteral(" B");
    }
    if (count < kMegabyte) {
        return ratio(count, kKilobyte, 1) + QStringLiteral(" KB");
    }
    if (count >= kGigabyte) {
        return ratio(count, kGigabyte, 2) + QStringLiteral(" GB");
    }
    return ratio(count, kMegabyte, 1) + QStringLiteral(" MB");
}

QString AppFormat::bandwidth(qint64 megabitsPerSecond)
{
    if (megabitsPerSecond < 1000) {
        return QString::number(megabitsPerSecond) + QStringLiteral(" Mbps");
    }
    return ratio(megabitsPerSecond, 1000, 1) + QStringLiteral(" Gbps");
}

QString AppFormat::duration(std::chrono::milliseconds span)
{
    // A start time a little in the future (the clock was set back) must not read as "-30s".
    const qint64 total = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(span).count());
    const qint64 hours = total / 3600;
    const qint64 minutes = total % 3600 / 60;
    const qint64 seconds = total % 60;
    if (hours > 0) {
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    }
    if (minutes < 1) {
        return QStringLiteral("%1s").arg(seconds);
    }
    return QStringLiteral("%1m %2s").arg(minutes).arg(seconds);
}

QString AppFormat::serverLoad(double percent)
{
    return fixed(percent, 0) + u'%';
}

QString AppFormat::latency(qint64 milliseconds)
{
    return QString::number(milliseconds) + QStringLiteral("ms");
}

QString AppFormat::decimal(double value, int decimals)
{
    return fixed(value, decimals);
}

QString AppFormat::currency(double amount)
{
    QString digits = fixed(amount, 2);
    const bool negative = digits.startsWith(u'-');
    if (negative) {
        digits.remove(0, 1);
    }
    const qsizetype point = digits.indexOf(u'.');
    for (qsizetype i = (point < 0 ? digits.size() : point) - 3; i > 0; i -= 3) {
        digits.insert(i, u',');
    }
    return (negative ? QStringLiteral("-$") : QStringLiteral("$")) + digits;
}

QString AppFormat::dateTime(const QDateTime& timestamp)
{
    if (!timestamp.isValid()) {
        return {};
    }
    const QDateTime local = timestamp.toLocalTime();
    const QTime time = local.time();
    return dayMonthYear(local.date()) + u' ' + twoDigits(time.hour()) + u':' + twoDigits(time.minute());
}

QString AppFormat::date(const QDateTime& timestamp)
{
    if (!timestamp.isValid()) {
        return {};
    }
    return dayMonthYear(timestamp.toLocalTime().date());
}

QString formatDataGb(double gigabytes)
{
    if (gigabytes < 1) {
        return fixed(gigabytes * 1024, 0) + QStringLiteral(" MB");
    }
    if (gigabytes == std::floor(gigabytes)) {
        return fixed(gigabytes, 0) + QStringLiteral(" GB");
    }
    return fixed(gigabytes, 1) + QStringLiteral(" GB");
}

QString formatDataMb(qint64 megabytes)
{
    if (megabytes > 1023) {
        return formatDataGb(static_cast<double>(megabytes) / 1024);
    }
    return QString::number(megabytes) + QStringLiteral(" MB");
}

std::optional<QString> formatCap(std::optional<qint64> capGb, std::optional<qint64> capMb)
{
    if (capMb) {
        return formatDataMb(*capMb);
    }
    if (capGb) {
        return formatDataGb(static_cast<double>(*capGb));
    }
    return std::nullopt;
}

QString dataCapLabel(std::optional<qint64> capGb, std::optional<qint64> capMb, const QString& periodSuffix,
                     const QString& noCapLabel)
{
    const std::optional<QString> cap = formatCap(capGb, capMb);
    return cap ? *cap + u'/' + periodSuffix : noCapLabel;
}

} // namespace lumora
