#pragma once

#include <QList>
#include <QObject>
#include <QVariantList>

namespace lumora::test {

// The receiving end of desktop notifications: what a desktop's notification daemon is asked to
// show. Register it on a bus of the test's own as "org.freedesktop.Notifications".
class NotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<QVariantList> received;
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};

public slots:
    QStringList GetCapabilities() { return capabilities; }

    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        received << QVariantList{appName, replacesId, icon, summary, body, actions, hints, timeout};
        return uint(received.size());
    }
};

} // namespace lumora::test
