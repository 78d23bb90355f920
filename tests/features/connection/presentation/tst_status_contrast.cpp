// The protection state reads at a glance: the status line's text, the transport chip and the
// protocol chip reach WCAG AA contrast on the surfaces the views draw them on, in both themes,
// computed from the colours of the status table, the transport rule and the protocol table.
#include "core/platform/key_value_store.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_mode_notifier.h"
#include "features/connection/presentation/connection_status_look.h"
#include "features/connection/presentation/protocol_look.h"
#include "features/connection/presentation/transport_display.h"
#include "test_program.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace lumora;

namespace {
// Works out the contrast ratio of each text and ground pair from their sRGB values and compares it
// with a minimum. Channels are made linear, weighted into a luminance and divided; tinted chips
// first have their ground blended. The rows are built once per theme from a throwaway theme
// object, and a separate case checks the arithmetic on two known pairs.
double srgbToLinear(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& c)
{
    // The weights add up to 1, so white gives 1, black 0, and a grey just its linear channel
    // value: #9E9E9E is about 0.342.
    return 0.2126 * srgbToLinear(c.redF()) + 0.7152 * srgbToLinear(c.greenF()) + 0.0722 * srgbToLinear(c.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // The lighter colour always goes on top, so the order of the arguments does not matter and the
    // result is never below 1. The 0.05 also keeps black from dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `colour` at `alpha` laid over `ground`, as the scene graph blends an 8-bit colour.
QColor blendedOver(const QColor& colour, double alpha, const QColor& ground)
{
    // Each channel is rounded to a whole step: black at 0.15 over white gives 0.85 * 255 = 216.75,
    // so 217.
    const auto mix = [&](double fg, double bg) { return int(std::lround((alpha * fg + (1 - alpha) * bg) * 255)); };
    return QColor(mix(colour.redF(), ground.redF()), mix(colour.greenF(), ground.greenF()), mix(colour.blueF(), ground.blueF()));
}

// Each member is built on the ones above it, so the declaration order matters: destruction runs in
// reverse and removes the directory last.
struct ThemeUnderTest {
    QTemporaryDir dir;
    KeyValueStore store;
    std::unique_ptr<ThemeModeNotifier> mode;
    std::unique_ptr<AppTheme> theme;

    explicit ThemeUnderTest(bool dark)
    {
        store.init(dir.path());
        store.openStore("settings", KeyValueStore::ValueType::string);
        mode = std::make_unique<ThemeModeNotifier>(store);
        mode->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        // The callback answers false for both themes, so they differ only in the mode set above.
        theme = std::make_unique<AppTheme>(*mode, [] { return false; });
    }
};

ConnectionProfile profileOfKind(const char* protocol, const char* kind)
{
    return ConnectionProfile{.protocol = protocol, .priority = 1, .endpoint = "203.0.113.9:443", .transport = kind};
}
} // namespace

class TestStatusContrast : public QObject {
    Q_OBJECT
private slots:
    // element, its text colour, its ground (its own tint included), the least ratio.
    void readsOnItsSurface_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("ground");
        QTest::addColumn<double>("least");
        for (const bool dark : {false, true}) {
            // Lives for one pass of the loop; the rows keep copies of the colours, not references
            // into it.
            const ThemeUnderTest theme(dark);
            const AppTheme& t = *theme.theme;
            const QByteArray name = dark ? "dark" : "light";
            for (TunnelStatus status : {TunnelStatus::disconnected, TunnelStatus::connecting, TunnelStatus::negotiating,
                                        TunnelStatus::connected, TunnelStatus::reconnecting, TunnelStatus::disconnecting,
                                        TunnelStatus::failed}) {
                // 4.5 is the AA minimum for normal-size text; the chips below are held to 3.0.
                QTest::newRow(name + " status " + tunnelStatusName(status).toLatin1())
                    << ConnectionStatusLook::entryFor(status).lineColor << t.statusSurface() << 4.5;
            }
            for (const auto& [label, profile] : {std::pair{"XRAY", profileOfKind("wireguard", "xray")},
                                                 std::pair{"TLS", profileOfKind("wireguard", "tls")},
                                                 std::pair{"AWG", profileOfKind("amneziawg", "udp")},
                                                 std::pair{"WG", profileOfKind("wireguard", "udp")}}) {
                const QColor colour = TransportDisplay::colorFor(profile);
                // The ground is the surface tinted with the chip's own colour, which brings it
                // closer to the text than the bare surface would be.
                QTest::newRow(name + " transport chip " + label) << colour << blendedOver(colour, 0.15, t.statusSurface()) << 3.0;
            }
            for (const char* protocol : {"wireguard", "amneziaWg", "websocket"}) {
                ProtocolLook look;
                look.setProperty("protocol", QString::fromLatin1(protocol));
                const QColor colour(look.color());
                QTest::newRow(name + " protocol chip " + protocol) << colour << blendedOver(colour, 0.15, t.paleChipSurface()) << 3.0;
            }
            QTest::newRow(name + " progress line") << t.secondaryText() << t.background() << 4.5;
        }
    }
    void readsOnItsSurface()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, ground);
        QFETCH(double, least);
        const double ratio = contrastRatio(text, ground);
        // Logged for passing rows too, so the remaining margin can be seen.
        qInfo("%s on %s: %.2f:1", qPrintable(text.name()), qPrintable(ground.name()), ratio);
        // The unrounded ratio is compared, so 4.496 fails although the message prints it as 4.50.
        QVERIFY2(ratio >= least, qPrintable(QString("%1:1, below %2:1").arg(ratio, 0, 'f', 2).arg(least)));
    }

    // The ratios themselves, against the published figures of two pairs.
    void contrastIsTheWcagRatio()
    {
        QCOMPARE(std::round(contrastRatio(Qt::black, Qt::white) * 100) / 100, 21.0);
        // The luminances are about 0.946 and 0.342, so (0.946 + 0.05) / (0.342 + 0.05) rounds to
        // 2.54.
        QCOMPARE(std::round(contrastRatio(QColor("#9E9E9E"), QColor("#F8F9FA")) * 100) / 100, 2.54);
    }
};

LUMORA_TEST_GUILESS_MAIN(TestStatusContrast)
#include "tst_status_contrast.moc"
