/*
 * Finds a country's display name in a small fixed table, ignoring the case of the code.
 */
#include "features/connection/presentation/country_names.h"

#include <array>

namespace lumora {

namespace {
struct Country {
    const char* code;
    const char* english;
    const char* spanish;
};

// The size is part of the type, so a new row needs the 8 raised as well.
constexpr std::array<Country, 8> countries{{
    {"US", "United States", "Estados Unidos"},
    {"MX", "Mexico", "México"},
    {"ES", "Spain", "España"},
    {"BR", "Brazil", "Brasil"},
    {"DE", "Germany", "Alemania"},
    {"NL", "Netherlands", "Países Bajos"},
    {"JP", "Japan", "Japón"},
    {"SG", "Singapore", "Singapur"},
}};
} // namespace

QString CountryNames::displayName(const QString& code, const QString& language)
{
    const QString upper = code.toUpper();
    for (const Country& country : countries) {
        // Only exactly "es" selects Spanish; "es-MX" would get English.
        if (upper == QLatin1String(country.code))
            return QString::fromUtf8(language == QLatin1String("es") ? country.spanish : country.english);
    }
    return code;
}

} // namespace lumora
