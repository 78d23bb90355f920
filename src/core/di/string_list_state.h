#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lumora {

// A registry state value holding a list of strings, with a setter that tells readers of every change.
class StringListState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registry entries come from services")
    Q_PROPERTY(QStringList value READ value WRITE set NOTIFY changed)
public:
    explicit StringListState(QStringList initial = {}, QObject* parent = nullptr)
        : QObject(parent), _value(std::move(initial))
    {
    }

    const QStringList& value() const { return _value; }
    Q_INVOKABLE void set(const QStringList& value)
    {
        if (value == _value)
            return;
        _value = value;
        emit changed();
    }

signals:
    void changed();

private:
    QStringList _value;
};

} // namespace lumora
