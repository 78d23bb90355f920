#pragma once

#include <QString>

namespace lumora {

// Display names of the server countries the service runs; other codes are shown as given.
class CountryNames {
public:
    CountryNames() = delete;

    // Spanish for "es", English otherwise.
    static QString displayName(const QString& code, const QString& language);
};

} // namespace lumora
