/*
 * Declares a flag for QML that is loaded from a KeyValueStore on construction and saved through
 * setPin, with pinChanged reporting a new value.
 */
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumora {

class KeyValueStore;

// The remembered default of the protocol selector's pin switch ("settings_flags").
class SelectedProtocolPinNotifier final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registry entries come from services")
    Q_PROPERTY(bool pin READ pin WRITE setPin NOTIFY pinChanged)
public:
    explicit SelectedProtocolPinNotifier(KeyValueStore& store, QObject* parent = nullptr);

    bool pin() const { return _pin; }
    void setPin(bool pin);

signals:
    void pinChanged(bool pin);

private:
    // Held by reference, so the store must outlive this object.
    KeyValueStore& _store;
    bool _pin = false;
};

} // namespace lumora
