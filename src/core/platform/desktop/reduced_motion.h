#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

namespace lumora {

// Whether the desktop asks programs to keep still: GNOME's animations turned off, or KDE's
// animation speed set to instant, as the desktop's settings portal reports them. Asked without
// waiting; until an answer comes, and on desktops without the portal, motion is allowed. A change
// made while the program runs is followed.
class ReducedMotion : public QObject {
    Q_OBJECT
public:
    explicit ReducedMotion(QDBusConnection bus, QObject* parent = nullptr);

    // The session desktop's preference, asked on first use.
    static ReducedMotion& desktop();

    bool preferred() const { return _gnomeStill || _kdeStill; }

signals:
    void changed();

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void ask(const QString& group, const QString& key);
    void take(const QString& group, const QString& key, const QVariant& value);

    QDBusConnection _bus;
    bool _gnomeStill = false;
    bool _kdeStill = false;
};

} // namespace lumora
