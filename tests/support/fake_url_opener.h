#pragma once

#include "core/platform/url_opener.h"

#include <QList>

namespace lumora::test {

// Records the addresses it was asked to open instead of starting a browser.
class FakeUrlOpener final : public UrlOpener {
public:
    QList<QUrl> opened;

protected:
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
};

} // namespace lumora::test
