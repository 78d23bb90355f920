/*
 * Checks the text formatters of AppFormat and the data-cap helpers against fixed tables of input
 * and expected text. Qt Test calls the slot ending in _data first, then runs the slot of the same
 * name without that ending once per row, where QFETCH reads the row back by column name. Many rows
 * sit on borders: unit changes, rounding ties, carries, zero, negative and absent values. The
 * expected texts depend on two process-wide settings, the time zone set in runAppFormatTests
 * before the application object exists and the default locale set in initTestCase before the first
 * table is read.
 */
#include "core/utils/app_format.h"
#include "test_program.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>

#include <chrono>
#include <optional>

using namespace lumora;

using OptionalCount = std::optional<qint64>;
using OptionalText = std::optional<QString>;

// Every table runs under a German default locale (other separators, other month names) and a
// UTC-5 local time zone without daylight saving, so locale leaks and missing time-zone
// conversions show up as wrong texts.
class TstAppFormat : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot once, ahead of the tables. A formatter that used the default locale
    // would then print 1,3 KB where the table expects 1.3 KB.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void bytes_data()
    {
        // The type streamed into a row must match its column exactly, so a plain int literal has
        // to be wrapped in qint64(). String literals are the exception: Qt Test turns them into
        // QString.
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0 B";
        QTest::newRow("largest byte count") << qint64(1023) << "1023 B";
        QTest::newRow("one kilobyte") << qint64(1024) << "1.0 KB";
        // 1280 / 1024 is exactly 1.25, a tie that binary floating point can hold. Rounding half to
        // even would give 1.2 KB, so this row tells the two rules apart.
        QTest::newRow("1.25 KB is a tie, rounds up") << qint64(1280) << "1.3 KB";
        QTest::newRow("just below 1.05 KB") << qint64(1075) << "1.0 KB";
        QTest::newRow("just above 1.05 KB") << qint64(1076) << "1.1 KB";
        // The unit follows from the raw count, before rounding: 1048575 is below 1024 * 1024 and
        // stays in KB, although 1023.999 then rounds to 1024.0.
        QTest::newRow("largest kilobyte count") << qint64(1048575) << "1024.0 KB";
        QTest::newRow("one megabyte") << qint64(1048576) << "1.0 MB";
        QTest::newRow("1.25 MB is a tie, rounds up") << qint64(1310720) << "1.3 MB";
        QTest::newRow("largest megabyte count") << qint64(1073741823) << "1024.0 MB";
        QTest::newRow("one gigabyte") << qint64(1073741824) << "1.00 GB";
        QTest::newRow("2.125 GB is a tie, rounds up") << qint64(2281701376) << "2.13 GB";
        // qint64(5) comes first so that the whole product is computed in 64 bits; in int it would
        // overflow. Gigabytes are the largest unit, hence 5 * 1024 = 5120 GB.
        QTest::newRow("five terabytes") << qint64(5) * 1024 * 1024 * 1024 * 1024 << "5120.00 GB";
        // The count is 2^63 - 1, and divided by 2^30 it lies a hair below 8589934592. Scaling it
        // by 100 or adding a rounding half in qint64 before the division would overflow.
        QTest::newRow("largest count does not overflow")
            << std::numeric_limits<qint64>::max() << "8589934592.00 GB";
    }
    void bytes()
    {
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        QCOMPARE(AppFormat::bytes(count), expected);
    }

    void bandwidth_data()
    {
        QTest::addColumn<qint64>("mbps");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0 Mbps";
        QTest::newRow("largest megabit rate") << qint64(999) << "999 Mbps";
        QTest::newRow("one gigabit") << qint64(1000) << "1.0 Gbps";
        QTest::newRow("2500") << qint64(2500) << "2.5 Gbps";
        QTest::newRow("1050 is a tie, rounds up") << qint64(1050) << "1.1 Gbps";
        QTest::newRow("1049 rounds down") << qint64(1049) << "1.0 Gbps";
        // 9999 / 1000 = 9.999 rounds to 10.0, so the whole part has to be split off after
        // rounding, not before.
        QTest::newRow("carry into the whole part") << qint64(9999) << "10.0 Gbps";
    }
    void bandwidth()
    {
        QFETCH(qint64, mbps);
        QFETCH(QString, expected);
        QCOMPARE(AppFormat::bandwidth(mbps), expected);
    }

    void duration_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0s";
        QTest::newRow("59 s") << qint64(59'000) << "59s";
        QTest::newRow("59.999 s is truncated") << qint64(59'999) << "59s";
        QTest::newRow("60 s") << qint64(60'000) << "1m 0s";
        QTest::newRow("3599 s") << qint64(3'599'000) << "59m 59s";
        QTest::newRow("3600 s") << qint64(3'600'000) << "1h 0m";
        // The span is 11159 s: 3 hours take 10800, 5 minutes take 300 and the last 59 seconds are
        // dropped, not rounded up to 6 minutes.
        QTest::newRow("3 h 5 min 59 s hides the seconds") << qint64((3 * 3600 + 5 * 60 + 59) * 1000) << "3h 5m";
        QTest::newRow("hours are not wrapped into days") << qint64(100LL * 3600 * 1000) << "100h 0m";
        QTest::newRow("negative span shows zero") << qint64(-90'000) << "0s";
    }
    void duration()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, expected);
        QCOMPARE(AppFormat::duration(std::chrono::milliseconds(milliseconds)), expected);
    }

    void serverLoad_data()
    {
        QTest::addColumn<double>("percent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("37.6") << 37.6 << "38%";
        QTest::newRow("37.4") << 37.4 << "37%";
        QTest::newRow("37.5 is a tie, rounds up") << 37.5 << "38%";
        // 0.5 and 2.5 are exact in binary and have an even lower neighbour, 0 and 2, so rounding
        // half to even would give 0% and 2%.
        QTest::newRow("0.5 rounds up, not to even") << 0.5 << "1%";
        QTest::newRow("2.5 rounds up, not to even") << 2.5 << "3%";
        QTest::newRow("just below a tie") << 0.49999 << "0%";
        QTest::newRow("99.5 carries") << 99.5 << "100%";
        QTest::newRow("zero") << 0.0 << "0%";
        // -0.2 rounds to negative zero in floating point, which number formatting can print with
        // its sign.
        QTest::newRow("tiny negative is not -0") << -0.2 << "0%";
    }
    void serverLoad()
    {
        QFETCH(double, percent);
        QFETCH(QString, expected);
        QCOMPARE(AppFormat::serverLoad(percent), expected);
    }

    void latency_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0ms";
        QTest::newRow("42") << qint64(42) << "42ms";
        // A locale-aware conversion with grouping would print 1.500ms under the German default.
        QTest::newRow("no grouping") << qint64(1500) << "1500ms";
    }
    void latency()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, expected);
        QCOMPARE(AppFormat::latency(milliseconds), expected);
    }

    void currency_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1234.5") << 1234.5 << "$1,234.50";
        QTest::newRow("zero") << 0.0 << "$0.00";
        QTest::newRow("below a thousand") << 999.0 << "$999.00";
        QTest::newRow("9.99") << 9.99 << "$9.99";
        QTest::newRow("millions") << 1234567.891 << "$1,234,567.89";
        QTest::newRow("large amount") << 1e15 << "$1,000,000,000,000,000.00";
        QTest::newRow("0.125 is an exact tie, rounds up") << 0.125 << "$0.13";
        // The double nearest to 1.005 is slightly less, about 1.00499999999999989, so rounding the
        // stored value would give $1.00. The expected $1.01 needs rounding on the decimal digits
        // as written, or a small tolerance; the 0.284999 row keeps such a tolerance from being too
        // wide.
        QTest::newRow("1.005 lies below the tie in binary") << 1.005 << "$1.01";
        QTest::newRow("0.285 lies below the tie in binary") << 0.285 << "$0.29";
        QTest::newRow("0.284999 rounds down") << 0.284999 << "$0.28";
        // Rounding comes before grouping: 999.995 becomes 1000.00, and only then is it known that
        // a comma is needed.
        QTest::newRow("carry reaches a new group") << 999.995 << "$1,000.00";
        QTest::newRow("negative") << -1234.5 << "-$1,234.50";
        // The sign depends on the rounded amount: -0.001 rounds to zero and must not read -$0.00.
        QTest::newRow("negative that rounds to zero") << -0.001 << "$0.00";
    }
    void currency()
    {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        QCOMPARE(AppFormat::currency(amount), expected);
    }

    void dateTime_data()
    {
        QTest::addColumn<QDateTime>("timestamp");
        QTest::addColumn<QString>("expected");
        QTest::newRow("padded day and time")
            << QDateTime(QDate(2024, 9, 5), QTime(9, 7)) << "05 sept 2024 09:07";
        QTest::newRow("seconds are dropped, not rounded")
            << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)) << "31 dic 2024 23:59";
        QTest::newRow("midnight") << QDateTime(QDate(2025, 1, 1), QTime(0, 0)) << "01 ene 2025 00:00";
        // 03:30 UTC minus five hours is 22:30 on the day before, which in the leap year 2024 is 29
        // February.
        QTest::newRow("UTC is shown in local time")
            << QDateTime(QDate(2024, 3, 1), QTime(3, 30), Qt::UTC) << "29 feb 2024 22:30";
        QTest::newRow("fixed offset is shown in local time")
            << QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::OffsetFromUTC, 2 * 3600) << "15 jun 2024 05:00";
        QTest::newRow("invalid") << QDateTime() << "";
    }
    void dateTime()
    {
        QFETCH(QDateTime, timestamp);
        QFETCH(QString, expected);
        QCOMPARE(AppFormat::dateTime(timestamp), expected);
    }

    void date_data()
    {
        QTest::addColumn<QDateTime>("timestamp");
        QTest::addColumn<QString>("expected");
        const char* const months[] = {"ene", "feb", "mar", "abr", "may", "jun",
                                      "jul", "ago", "sept", "oct", "nov", "dic"};
        // Day 28 exists in every month, so one pattern covers the year. The time 23:59 local is
        // 04:59 UTC on the 29th, so a date taken from UTC would show the wrong day.
        for (int month = 1; month <= 12; ++month) {
            QTest::addRow("month %d", month) << QDateTime(QDate(2023, month, 28), QTime(23, 59))
                                             << QStringLiteral("28 %1 2023").arg(QLatin1String(months[month - 1]));
        }
        QTest::newRow("UTC is shown on its local day")
            << QDateTime(QDate(2024, 1, 1), QTime(2, 0), Qt::UTC) << "31 dic 2023";
        QTest::newRow("invalid") << QDateTime() << "";
    }
    void date()
    {
        QFETCH(QDateTime, timestamp);
        QFETCH(QString, expected);
        QCOMPARE(AppFormat::date(timestamp), expected);
    }

    void formatDataGb_data()
    {
        QTest::addColumn<double>("gigabytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("half a gigabyte") << 0.5 << "512 MB";
        QTest::newRow("0.3") << 0.3 << "307 MB";
        QTest::newRow("zero") << 0.0 << "0 MB";
        QTest::newRow("half a megabyte is a tie, rounds up") << 0.00048828125 << "1 MB";
        QTest::newRow("just below one") << 0.9995 << "1023 MB";
        QTest::newRow("one") << 1.0 << "1 GB";
        QTest::newRow("whole number") << 1024.0 << "1024 GB";
        QTest::newRow("1.5") << 1.5 << "1.5 GB";
        QTest::newRow("2.25 is an exact tie, rounds up") << 2.25 << "2.3 GB";
        QTest::newRow("1.15 lies below the tie in binary") << 1.15 << "1.2 GB";
        QTest::newRow("1.45 lies below the tie in binary") << 1.45 << "1.5 GB";
        QTest::newRow("1.14 rounds down") << 1.14 << "1.1 GB";
        QTest::newRow("1.149 rounds down") << 1.149 << "1.1 GB";
        // The decimal is left out only for values that are whole before rounding. 9.96 is not, so
        // it becomes 10.0 GB and not 10 GB.
        QTest::newRow("carry into the whole part") << 9.96 << "10.0 GB";
    }
    void formatDataGb()
    {
        QFETCH(double, gigabytes);
        QFETCH(QString, expected);
        // Inside the class the name formatDataGb means this slot, which hides the free function,
        // so the namespace must be written out.
        QCOMPARE(lumora::formatDataGb(gigabytes), expected);
    }

    void formatDataMb_data()
    {
        QTest::addColumn<qint64>("megabytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0 MB";
        QTest::newRow("512") << qint64(512) << "512 MB";
        QTest::newRow("largest megabyte count") << qint64(1023) << "1023 MB";
        QTest::newRow("one gigabyte") << qint64(1024) << "1 GB";
        QTest::newRow("1536") << qint64(1536) << "1.5 GB";
        QTest::newRow("2.25 GB is a tie, rounds up") << qint64(2304) << "2.3 GB";
        QTest::newRow("just below 1.05 GB") << qint64(1075) << "1.0 GB";
        QTest::newRow("just above 1.05 GB") << qint64(1076) << "1.1 GB";
        QTest::newRow("fifty gigabytes") << qint64(51200) << "50 GB";
    }
    void formatDataMb()
    {
        QFETCH(qint64, megabytes);
        QFETCH(QString, expected);
        QCOMPARE(lumora::formatDataMb(megabytes), expected);
    }

    void formatCap_data()
    {
        QTest::addColumn<OptionalCount>("capGb");
        QTest::addColumn<OptionalCount>("capMb");
        QTest::addColumn<OptionalText>("expected");
        // The MB cap wins when both are given: 512 MB is shown and the 50 GB are ignored.
        QTest::newRow("both caps use the MB cap")
            << OptionalCount(50) << OptionalCount(512) << OptionalText(QStringLiteral("512 MB"));
        QTest::newRow("MB cap only") << OptionalCount() << OptionalCount(1536) << OptionalText(QStringLiteral("1.5 GB"));
        QTest::newRow("GB cap only") << OptionalCount(50) << OptionalCount() << OptionalText(QStringLiteral("50 GB"));
        // A cap of zero is still a cap. It falls below one gigabyte and reads 0 MB, whereas absent
        // caps yield an empty optional, not an empty text.
        QTest::newRow("zero GB cap") << OptionalCount(0) << OptionalCount() << OptionalText(QStringLiteral("0 MB"));
        QTest::newRow("no cap") << OptionalCount() << OptionalCount() << OptionalText();
    }
    void formatCap()
    {
        QFETCH(OptionalCount, capGb);
        QFETCH(OptionalCount, capMb);
        QFETCH(OptionalText, expected);
        QCOMPARE(lumora::formatCap(capGb, capMb), expected);
    }

    void dataCapLabel_data()
    {
        QTest::addColumn<OptionalCount>("capGb");
        QTest::addColumn<OptionalCount>("capMb");
        // The suffix follows the formatted cap after a slash; without a cap, noCapLabel is
        // returned alone and the suffix plays no part.
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("noCapLabel");
        QTest::addColumn<QString>("expected");
        QTest::newRow("GB cap") << OptionalCount(50) << OptionalCount() << "mo" << "Unlimited data" << "50 GB/mo";
        QTest::newRow("MB cap") << OptionalCount() << OptionalCount(512) << "mes" << "Datos ilimitados" << "512 MB/mes";
        QTest::newRow("both caps use the MB cap")
            << OptionalCount(99) << OptionalCount(1024) << "mes" << "Datos ilimitados" << "1 GB/mes";
        QTest::newRow("no cap") << OptionalCount() << OptionalCount() << "mo" << "Unlimited data" << "Unlimited data";
    }
    void dataCapLabel()
    {
        QFETCH(OptionalCount, capGb);
        QFETCH(OptionalCount, capMb);
        QFETCH(QString, suffix);
        QFETCH(QString, noCapLabel);
        QFETCH(QString, expected);
        QCOMPARE(lumora::dataCapLabel(capGb, capMb, suffix, noCapLabel), expected);
    }
};

// A time zone set after the first local-time conversion might go unnoticed, so the order of the
// steps here matters. In the POSIX notation the number counts hours west of Greenwich, so COT5
// lies behind UTC, and leaving out a second zone name means no daylight saving.
static int runAppFormatTests(int argc, char** argv)
{
    // Set before anything reads the local time zone: UTC-5 all year round.
    qputenv("TZ", "COT5");
    QCoreApplication app(argc, argv);
    TstAppFormat test;
    return QTest::qExec(&test, argc, argv);
}
LUMORA_TEST_ENTRY(runAppFormatTests)

#include "tst_app_format.moc"
