#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumora {

// A registry state value holding a boolean, with a setter that tells readers of every change.
class BoolState final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registry entries come from services")
    Q_PROPERTY(bool value READ value WRITE set NOTIFY changed)
public:
    explicit BoolState(bool initial, QObject* parent = nullptr) : QObject(parent), _value(initial) {}

    bool value() const { return _value; }
    Q_INVOKABLE void set(bool value)
    {
        if (value == _value)
            return;
        _value = value;
        emit changed(value);
    }

signals:
    void changed(bool value);

private:
    bool _value;
};

} // namespace lumora
