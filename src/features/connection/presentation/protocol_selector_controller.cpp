/*
 * Drives the protocol selector sheet: a fixed table describes the protocols, the connection state
 * decides which of them are offered, and a selection asks the manager to switch. A chosen name
 * goes through select() to the coroutine onSelect(), which waits for the switch, reports the
 * result and then asks for the sheet to be closed. The pin flag starts from the running connection
 * or the stored default and goes along with the switch.
 */
#include "features/connection/presentation/protocol_selector_controller.h"

#include "core/di/service_container.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/presentation/connection_state_model.h"
#include "features/connection/presentation/selected_protocol_pin_notifier.h"

namespace lumora {

// Row order matters twice: options() and offered() list protocols in it, and optionNamed() falls
// back to the first row, which therefore has to stay WireGuard.
const QList<ProtocolSelectorController::Option>& ProtocolSelectorController::table()
{
    static const QList<Option> options{
        {VpnProtocol::wireguard, "WireGuard", "El más rápido (recomendado)", "speed", "#88171A", true, "WireGuard"},
        {VpnProtocol::amneziaWg, "AmneziaWG", "Ofuscado (evade DPI)", "shield", "#6A1B9A", false, "AmneziaWG"},
        {VpnProtocol::websocket, "TLS Tunnel / Xray", "Máxima evasión, más lento", "lock", "#00695C", false,
         "WebSocket TLS"},
    };
    return options;
}

const ProtocolSelectorController::Option& ProtocolSelectorController::optionNamed(const QString& name)
{
    const std::optional<VpnProtocol> protocol = vpnProtocolFromName(name);
    for (const Option& option : table()) {
        // An unknown name leaves the optional empty, which equals no row's protocol, so the loop
        // runs out and the first row is returned.
        if (protocol == option.protocol)
            return option;
    }
    return table().first();
}

// The outer loop over the table sets the order, and the break keeps a protocol from appearing
// twice. Profiles for amneziaWg, amneziaWg and wireguard give wireguard, amneziaWg.
QList<VpnProtocol> ProtocolSelectorController::offered(const QList<ConnectionProfile>& profiles)
{
    QList<VpnProtocol> out;
    for (const Option& option : table()) {
        for (const ConnectionProfile& profile : profiles) {
            if (profile.vpnProtocol() == option.protocol) {
                out.append(option.protocol);
                break;
            }
        }
    }
    return out;
}

QString ProtocolSelectorController::labelOf(VpnProtocol protocol)
{
    for (const Option& option : table()) {
        if (option.protocol == protocol)
            return QString::fromUtf8(option.label);
    }
    return {};
}

// For amneziaWg with the pin on, the parts add up to "Conectado vía AmneziaWG. Recuerda: WireGuard
// es el más rápido. Protocolo fijado." For wireguard the reminder is left out.
QString ProtocolSelectorController::successText(VpnProtocol protocol, bool pinned)
{
    QString text = QStringLiteral("Conectado vía %1.").arg(labelOf(protocol));
    if (protocol != VpnProtocol::wireguard)
        text += QStringLiteral(" Recuerda: WireGuard es el más rápido.");
    if (pinned)
        text += QStringLiteral(" Protocolo fijado.");
    return text;
}

ServiceContainer* ProtocolSelectorController::services() const
{
    return _services;
}

void ProtocolSelectorController::setServices(ServiceContainer* services)
{
    if (services == _services)
        return;
    _services = services;
    if (services)
        setDependencies(&services->connectionManagerProvider(), &services->currentConnectionStateProvider(),
                        &services->selectedProtocolPinProvider());
    emit changed();
}

void ProtocolSelectorController::setDependencies(ConnectionManager* manager, ConnectionStateModel* state,
                                                 SelectedProtocolPinNotifier* pinDefault)
{
    _manager = manager;
    _state = state;
    _pinDefault = pinDefault;
    const bool pinned = state && state->state().pinnedProtocol.has_value();
    // The switch starts on if the connection has a pinned protocol or the default says so. The
    // field is set directly because setPin() would write this starting value back into the
    // default.
    _pin = pinned || (pinDefault && pinDefault->pin());
    // Unique, so a repeated call with the same state holder does not forward its signal twice.
    if (state)
        connect(state, &ConnectionStateModel::changed, this, &ProtocolSelectorController::changed, Qt::UniqueConnection);
    emit changed();
}

QVariantList ProtocolSelectorController::options() const
{
    if (!_state)
        return {};
    const ConnectionState& state = _state->state();
    const QList<VpnProtocol> protocols = offered(state.availableProfiles);
    QVariantList out;
    for (const Option& option : table()) {
        if (!protocols.contains(option.protocol))
            continue;
        // A map per row for the view. With no active protocol the optional matches none of them,
        // so no tile is marked as selected.
        out.append(QVariantMap{
            {QStringLiteral("protocol"), vpnProtocolName(option.protocol)},
            {QStringLiteral("label"), QString::fromUtf8(option.label)},
            {QStringLiteral("description"), QString::fromUtf8(option.description)},
            {QStringLiteral("icon"), QString::fromLatin1(option.icon)},
            {QStringLiteral("color"), QString::fromLatin1(option.color)},
            {QStringLiteral("recommended"), option.recommended},
            {QStringLiteral("selected"), state.protocol == option.protocol},
        });
    }
    return out;
}

// The new value is also passed to the default holder, from which a later setDependencies() takes
// its starting value.
void ProtocolSelectorController::setPin(bool pin)
{
    if (pin == _pin)
        return;
    _pin = pin;
    if (_pinDefault)
        _pinDefault->setPin(pin);
    emit changed();
}

void ProtocolSelectorController::select(const QString& protocolName)
{
    // An unknown name does nothing here; the WireGuard fallback of optionNamed() is for looks and
    // must not start a switch.
    if (const auto protocol = vpnProtocolFromName(protocolName))
        _tasks.start(onSelect(*protocol));
}

QCoro::Task<> ProtocolSelectorController::onSelect(VpnProtocol protocol)
{
    if (_busy || !_manager)
        co_return;
    // Set before the first suspension, so a second tap during the wait returns above. It stays set
    // after the switch, failed or not, which limits the controller to one attempt.
    _busy = true;
    emit changed();
    QPointer<ProtocolSelectorController> self(this);
    // Copied so that the success text tells the pin value the switch was asked for, even if the
    // user moves the pin during the wait.
    const bool pin = _pin;
    const Result<void> result = co_await _manager->switchToProtocol(protocol, pin);
    // The controller may be gone after the wait, so self has to be tested before the member _shown
    // is read.
    if (!self || !_shown)
        co_return;
    // The snack bar first: closing the sheet may end this controller.
    if (result.isFailure())
        emit snackBarRequested(result.error().message, true);
    else
        emit snackBarRequested(successText(protocol, pin), false);
    // Tested again because a receiver of the snack bar signal may have ended the controller too.
    if (self)
        emit closeRequested();
}

} // namespace lumora
