#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumora {

// How a protocol looks on the connect screen's badge, from the protocol selector's table.
class ProtocolLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A protocol name ("amneziaWg").
    Q_PROPERTY(QString protocol MEMBER _protocol NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString color READ color NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
public:
    using QObject::QObject;

    QString label() const;
    QString color() const;
    QString icon() const;

signals:
    void changed();

private:
    QString _protocol;
};

} // namespace lumora
