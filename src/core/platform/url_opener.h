#pragma once

#include <QString>
#include <QUrl>

namespace lumora {

// Opens addresses with the platform's default handler (the browser).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Opens `address` only when it is an absolute http or https URL with a host: an address taken
    // from a backend reply must never launch local programs or files. False when refused or failed.
    bool openWebAddress(const QString& address)
    {
        const QUrl url(address, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return false;
        return open(url);
    }

protected:
    virtual bool open(const QUrl& url) = 0;
};

} // namespace lumora
