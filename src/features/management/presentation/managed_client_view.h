#pragma once

#include "features/management/data/managed_client_dto.h"

#include <QVariantMap>

namespace lumora {

// The texts and colours the client card and the detail screen show for one client, plus the
// record itself under "record" for the sheets.
QVariantMap managedClientView(const ManagedClientDto& client);

} // namespace lumora
