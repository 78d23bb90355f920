/*
 * Maps a connection status to the texts, icons and colours of the status line, the button and the
 * tray. Two arrays kept in the same order form the lookup, and entryFor() joins them. The object
 * holds just a status and the proxy flag; its texts are looked up and translated on each read, so
 * a changed signal is all a view needs to refresh after a new status or language.
 */
#include "features/connection/presentation/connection_status_look.h"

#include "core/l10n/language_change_listener.h"

#include <QCoreApplication>

#include <iterator>

namespace lumora {

namespace {
// These have to stand above the table, whose rows copy them: objects in one source file are
// initialised from top to bottom.
const QColor amber(0xFF, 0xC1, 0x07), orange(0xFF, 0x98, 0x00), green(0x00, 0xC8, 0x53), darkGreen(0x00, 0xA0, 0x43),
    grey(0x9E, 0x9E, 0x9E), red(0xE5, 0x39, 0x35), deepOrange(0xFF, 0x57, 0x22), blue(0x1A, 0x73, 0xE8),
    darkBlue(0x0D, 0x47, 0xA1);

// In the order of TunnelStatus.
const ConnectionStatusLook::Entry entries[] = {
    {QT_TRANSLATE_NOOP("ConnectionStatusLook", "Disconnected"), grey, "lock_open", QT_TRANSLATE_NOOP("ConnectionStatusLook", "Connect"), "power_settings_new", blue, darkBlue,
     "Desconectado", false},
    {QT_TRANSLATE_NOOP("ConnectionStatusLook", "Connecting..."), amber, "sync", QT_TRANSLATE_NOOP("ConnectionStatusLook", "Connecting"), "sync", amber, orange, "Conectando…", true},
    {QT_TRANSLATE_NOOP("ConnectionStatusLook", "Negotiating protocol..."), amber, "route", QT_TRANSLATE_NOOP("ConnectionStatusLook", "Connecting"), "sync", amber, orange,
     "Conectando…", true},
    {QT_TRANSLATE_NOOP("ConnectionStatusLook", "Connected"), green, "lock", QT_TRANSLATE_NOOP("ConnectionStatusLook", "Connected"), "power_settings_new", green, darkGreen,
     "Conectado — {server}", false},
    {QT_TRANSLATE_NOOP("ConnectionStatusLook", "Reconnecting..."), amber, "refresh", QT_TRANSLATE_NOOP("ConnectionStatusLook", "Reconnecting"), "sync", amber, orange,
     "Reconectando…", true},
    {QT_TRANSLATE_NOOP("ConnectionStatusLook", "Disconnecting..."), grey, "sync_disabled", QT_TRANSLATE_NOOP("ConnectionStatusLook", "Connect"), "power_settings_new", blue,
     darkBlue, "Desconectando…", true},
    {QT_TRANSLATE_NOOP("ConnectionStatusLook", "Connection failed"), red, "error_outline", QT_TRANSLATE_NOOP("ConnectionStatusLook", "Retry"), "error_outline", red, deepOrange,
     "Error de conexión", false},
    {QT_TRANSLATE_NOOP("ConnectionStatusLook", "No signal — retrying…"), amber, "warning", QT_TRANSLATE_NOOP("ConnectionStatusLook", "No signal"), "sync", amber, orange,
     "Sin señal — reintentando…", false},
};

// The position here picks the row in entries, so both arrays must keep the same order and length.
// For example, degraded is at index 7 and gets the "No signal" row. A new status needs an element
// in both, at the same place.
constexpr TunnelStatus allStatuses[] = {TunnelStatus::disconnected, TunnelStatus::connecting,
                                        TunnelStatus::negotiating,  TunnelStatus::connected,
                                        TunnelStatus::reconnecting, TunnelStatus::disconnecting,
                                        TunnelStatus::failed,       TunnelStatus::degraded};

// The table holds source texts that QT_TRANSLATE_NOOP merely marks; the lookup happens here at
// call time. The context must match the one in those marks, or the source text comes back
// untranslated.
QString translated(const char* text) { return QCoreApplication::translate("ConnectionStatusLook", text); }
} // namespace

// Searching the list keeps the lookup independent of the enum's numeric values. A status missing
// from the list gets the disconnected row. The reference points into a static table, so callers
// may keep it.
const ConnectionStatusLook::Entry& ConnectionStatusLook::entryFor(TunnelStatus status)
{
    for (std::size_t i = 0; i < std::size(allStatuses); ++i) {
        if (allStatuses[i] == status)
            return entries[i];
    }
    return entries[0];
}

QString ConnectionStatusLook::trayLabel(TunnelStatus status, const QString& server, bool proxyOnly)
{
    if (status == TunnelStatus::connected && proxyOnly)
        return QStringLiteral("Conectado — solo las apps que usan el proxy del sistema");
    // Only the connected label contains the placeholder, so the server name leaves the others
    // unchanged: connected with "Madrid" gives "Conectado — Madrid". The labels hold non-ASCII
    // characters and so are read as UTF-8.
    return QString::fromUtf8(entryFor(status).trayLabel).replace(QStringLiteral("{server}"), server);
}

// Reverses tunnelStatusName by trying each status, so there is no second list of names to keep in
// step. The match is case-sensitive: "Connected" reads as disconnected.
TunnelStatus ConnectionStatusLook::statusNamed(const QString& name)
{
    for (TunnelStatus status : allStatuses) {
        if (tunnelStatusName(status) == name)
            return status;
    }
    return TunnelStatus::disconnected;
}

ConnectionStatusLook::ConnectionStatusLook(QObject* parent) : QObject(parent)
{
    // A language change leaves the status as it is, so without this signal bound views would go on
    // showing the old language.
    new LanguageChangeListener([this] { emit changed(); }, this);
}

void ConnectionStatusLook::setStatus(const QString& name)
{
    const TunnelStatus status = statusNamed(name);
    // Compared after the name is resolved, so an unknown name arriving while disconnected sends no
    // signal.
    if (status == _status)
        return;
    _status = status;
    emit changed();
}

void ConnectionStatusLook::setProxyOnly(bool proxyOnly)
{
    if (proxyOnly == _proxyOnly)
        return;
    _proxyOnly = proxyOnly;
    emit changed();
}

QString ConnectionStatusLook::proxyOnlyLine()
{
    // The mark has to wrap the literal here, since translated() receives just a pointer and the
    // text extraction tool could not find the string there.
    return translated(QT_TRANSLATE_NOOP("ConnectionStatusLook", "Connected — only apps that use the system proxy"));
}

QString ConnectionStatusLook::line() const
{
    if (_status == TunnelStatus::connected && _proxyOnly)
        return proxyOnlyLine();
    return translated(entryFor(_status).line);
}

QString ConnectionStatusLook::buttonLabel() const { return translated(entryFor(_status).buttonLabel); }

QString ConnectionStatusLook::buttonDescription() const
{
    // The button's short label leaves out the retrying the status line says.
    return _status == TunnelStatus::degraded ? line() : buttonLabel();
}

// Must change together with ConnectScreenController::decide, or a screen reader announces
// something other than what the press does. While negotiating, for instance, the button shows
// "Connecting" but this says "Disconnect".
QString ConnectionStatusLook::pressAction() const
{
    // The same rule as the connect screen's toggle.
    const bool disconnects = tunnelIsUp(_status) || _status == TunnelStatus::connecting
                             || _status == TunnelStatus::negotiating;
    return disconnects ? translated(QT_TRANSLATE_NOOP("ConnectionStatusLook", "Disconnect")) : translated(QT_TRANSLATE_NOOP("ConnectionStatusLook", "Connect"));
}

} // namespace lumora
