/*
 * Reads the badge's text, colour and icon from the selector's table on each call; a name matching
 * no row gets the first one, WireGuard.
 */
#include "features/connection/presentation/protocol_look.h"

#include "features/connection/presentation/protocol_selector_controller.h"

namespace lumora {

QString ProtocolLook::label() const
{
    return QString::fromUtf8(ProtocolSelectorController::optionNamed(_protocol).badgeLabel);
}

QString ProtocolLook::color() const
{
    return QString::fromLatin1(ProtocolSelectorController::optionNamed(_protocol).color);
}

QString ProtocolLook::icon() const
{
    return QString::fromLatin1(ProtocolSelectorController::optionNamed(_protocol).icon);
}

} // namespace lumora
