#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace lumora {

class ThemeModeNotifier;

// The light and dark themes: brand colours, the colours that carry meaning (the same in both) and
// the fonts. `dark` follows the theme mode, and the system's look in "system" mode.
class AppTheme final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through services.appTheme")
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(QColor brand READ brand CONSTANT)
    Q_PROPERTY(QColor background READ background NOTIFY darkChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY darkChanged)
    Q_PROPERTY(QColor invalid READ invalid CONSTANT)
    Q_PROPERTY(QColor errorSnack READ errorSnack CONSTANT)
    Q_PROPERTY(QColor successSnack READ successSnack CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor muted READ muted CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(QColor statusSurface READ statusSurface NOTIFY darkChanged)
    Q_PROPERTY(QColor paleChipSurface READ paleChipSurface CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY darkChanged)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
public:
    AppTheme(ThemeModeNotifier& mode, std::function<bool()> systemIsDark, QObject* parent = nullptr);

    // The desktop's look, judged from the application palette.
    static bool paletteIsDark();

    bool dark() const { return _dark; }
    QColor brand() const { return QColor(0x1A, 0x73, 0xE8); }
    QColor background() const { return _dark ? QColor(0x12, 0x12, 0x12) : QColor(0xF8, 0xF9, 0xFA); }
    QColor surface() const { return _dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xFF, 0xFF, 0xFF); }
    QColor invalid() const { return QColor(0xE5, 0x39, 0x35); }
    QColor errorSnack() const { return QColor(0xD3, 0x2F, 0x2F); }   // red 700
    QColor successSnack() const { return QColor(0x38, 0x8E, 0x3C); } // green 700
    QColor success() const { return QColor(0x00, 0xC8, 0x53); }
    QColor muted() const { return QColor(0x75, 0x75, 0x75); }
    // What a modal dialog or sheet lays over the window: darkens both themes alike.
    QColor scrim() const { return QColor(0, 0, 0, 138); }
    // What the status line and the transport chip sit on in both themes: the status colours and
    // the transport colours are bright, readable only on a dark ground (AA: 4.5:1 for the line's
    // text, 3:1 for the chip).
    QColor statusSurface() const { return _dark ? QColor(0x00, 0x00, 0x00) : QColor(0x0A, 0x0A, 0x0A); }
    // What the protocol chip and the protocol icons sit on in both themes: their colours are dark.
    QColor paleChipSurface() const { return QColor(0xFF, 0xFF, 0xFF); }
    // Small grey text on the page background that still reads at 4.5:1.
    QColor secondaryText() const { return _dark ? QColor(0xB0, 0xB0, 0xB0) : QColor(0x61, 0x61, 0x61); }
    QString fontFamily() const;
    QString iconFontFamily() const;

    // Re-reads the system's look (the root view calls it when the palette changes).
    void refresh();

signals:
    void darkChanged();

private:
    bool computeDark() const;

    ThemeModeNotifier& _mode;
    std::function<bool()> _systemIsDark;
    bool _dark = false;
};

} // namespace lumora
