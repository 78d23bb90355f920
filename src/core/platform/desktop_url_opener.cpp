/*
 * Passes the address to Qt and returns whether Qt accepted it.
 */
#include "core/platform/desktop_url_opener.h"

#include <QDesktopServices>

namespace lumora {

bool DesktopUrlOpener::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace lumora
