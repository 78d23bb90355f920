#pragma once

#include "core/tunnel/tunnel_status.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumora {

// How a connection status looks wherever it is shown: the status line, the connect button and
// the tray all read this one table. Bound in a view, it follows `status` and the language.
class ConnectionStatusLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A status name ("connected"); anything unknown reads as disconnected.
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
    // Connected, but only programs that follow the desktop's proxy setting are carried.
    Q_PROPERTY(bool proxyOnly READ proxyOnly WRITE setProxyOnly NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(QColor lineColor READ lineColor NOTIFY changed)
    Q_PROPERTY(QString lineIcon READ lineIcon NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
    // What the button shows, in full, for screen readers.
    Q_PROPERTY(QString buttonDescription READ buttonDescription NOTIFY changed)
    Q_PROPERTY(QString buttonIcon READ buttonIcon NOTIFY changed)
    Q_PROPERTY(QColor buttonFrom READ buttonFrom NOTIFY changed)
    Q_PROPERTY(QColor buttonTo READ buttonTo NOTIFY changed)
    // What pressing the connect button does, for screen readers.
    Q_PROPERTY(QString pressAction READ pressAction NOTIFY changed)
public:
    struct Entry {
        const char* line;
        QColor lineColor;
        const char* lineIcon;
        const char* buttonLabel;
        const char* buttonIcon;
        QColor buttonFrom;
        QColor buttonTo;
        // The tray's label (Spanish in both languages); "{server}" stands for the server.
        const char* trayLabel;
        // The tray's connect entry waits while the status is busy.
        bool busy;
    };
    static const Entry& entryFor(TunnelStatus status);
    // The tray's label for a status, with the server's name put in.
    static QString trayLabel(TunnelStatus status, const QString& server, bool proxyOnly = false);
    // The status line of a connection that only the desktop's proxy setting leads into.
    static QString proxyOnlyLine();
    static TunnelStatus statusNamed(const QString& name);

    explicit ConnectionStatusLook(QObject* parent = nullptr);

    QString status() const { return tunnelStatusName(_status); }
    void setStatus(const QString& name);
    bool proxyOnly() const { return _proxyOnly; }
    void setProxyOnly(bool proxyOnly);
    QString line() const;
    QColor lineColor() const { return entryFor(_status).lineColor; }
    QString lineIcon() const { return QString::fromLatin1(entryFor(_status).lineIcon); }
    QString buttonLabel() const;
    QString buttonDescription() const;
    QString buttonIcon() const { return QString::fromLatin1(entryFor(_status).buttonIcon); }
    QColor buttonFrom() const { return entryFor(_status).buttonFrom; }
    QColor buttonTo() const { return entryFor(_status).buttonTo; }
    QString pressAction() const;

signals:
    void changed();

private:
    TunnelStatus _status = TunnelStatus::disconnected;
    bool _proxyOnly = false;
};

} // namespace lumora
