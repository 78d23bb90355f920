/*
 * Keeps one boolean in memory and in the key-value store.
 */
#include "features/connection/presentation/selected_protocol_pin_notifier.h"

#include "core/platform/key_value_store.h"

#include <QLoggingCategory>

namespace lumora {

namespace {
const QString box = QStringLiteral("settings_flags");
const QString key = QStringLiteral("pin_protocol_default");
} // namespace

SelectedProtocolPinNotifier::SelectedProtocolPinNotifier(KeyValueStore& store, QObject* parent)
    : QObject(parent), _store(store)
{
    const Result<std::optional<bool>> stored = _store.readBool(box, key);
    // A failed read and an absent entry both start as false.
    _pin = stored.isSuccess() && stored.data().value_or(false);
}

void SelectedProtocolPinNotifier::setPin(bool pin)
{
    // Written before the equality check, so setting the current value again still stores it. After
    // a failed write the new value holds in memory.
    if (const Result<void> written = _store.writeBool(box, key, pin); written.isFailure())
        qWarning() << "Could not store the pin default:" << written.error().toString();
    if (pin == _pin)
        return;
    _pin = pin;
    emit pinChanged(pin);
}

} // namespace lumora
