#pragma once

#include "core/platform/url_opener.h"

namespace lumora {

// Hands addresses to the desktop's default handler.
class DesktopUrlOpener final : public UrlOpener {
protected:
    bool open(const QUrl& url) override;
};

} // namespace lumora
