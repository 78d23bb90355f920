/*
 * Keeps flags and comma-joined lists as plain text under one store name. A read turns a failed or
 * absent entry into false or an empty list, and a write hands its result to a shared logger, so
 * callers see no error either way.
 */
#include "features/settings/data/vpn_settings_store.h"

#include "core/platform/key_value_store.h"

#include <QLoggingCategory>

namespace lumora {

namespace {
Q_LOGGING_CATEGORY(lcSettings, "lumora.settings")

void logFailure(const Result<void>& result, const char* key)
{
    if (result.isFailure())
        qCWarning(lcSettings) << "Could not store" << key << result.error().code;
}
} // namespace

bool VpnSettingsStore::readFlag(const char* key) const
{
    const auto stored = _store.readString(QLatin1String(storeName), QLatin1String(key));
    // An absent entry holds no text and so compares unequal to "true", just as "1" or "TRUE" does.
    return stored.isSuccess() && stored.data() == QStringLiteral("true");
}

void VpnSettingsStore::writeFlag(const char* key, bool value)
{
    logFailure(_store.writeString(QLatin1String(storeName), QLatin1String(key),
                                  value ? QStringLiteral("true") : QStringLiteral("false")),
               key);
}

QStringList VpnSettingsStore::readList(const char* key) const
{
    const auto stored = _store.readString(QLatin1String(storeName), QLatin1String(key));
    // Splitting an empty text would give a list holding one empty entry, so that case must end
    // here.
    if (stored.isFailure() || !stored.data() || stored.data()->isEmpty())
        return {};
    return stored.data()->split(QLatin1Char(','));
}

void VpnSettingsStore::writeList(const char* key, const QStringList& value)
{
    // The entries "a" and "b" are stored as "a,b"; an empty list is stored as an empty text, which
    // readList turns back into an empty list.
    logFailure(_store.writeString(QLatin1String(storeName), QLatin1String(key), value.join(QLatin1Char(','))), key);
}

} // namespace lumora
