#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumora {

// A registry state value holding an optional string (empty means "none"), with a setter that
// tells readers of every change.
class StringState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registry entries come from services")
    Q_PROPERTY(QString value READ value WRITE set NOTIFY changed)
public:
    explicit StringState(QObject* parent = nullptr) : QObject(parent) {}

    const QString& value() const { return _value; }
    bool isEmpty() const { return _value.isEmpty(); }
    Q_INVOKABLE void set(const QString& value)
    {
        if (value == _value)
            return;
        _value = value;
        emit changed();
    }
    Q_INVOKABLE void clear() { set(QString()); }

signals:
    void changed();

private:
    QString _value;
};

} // namespace lumora
