/*
 * Holds the current language code, read from the store once at construction and written back on
 * each change. Stored and incoming values both pass through languageOf, so the rest of the program
 * sees a bare lower-case code.
 */
#include "core/l10n/locale_notifier.h"

#include "core/platform/key_value_store.h"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace lumora {

Q_LOGGING_CATEGORY(lcLocale, "lumora.l10n")

namespace {
const QString settingsStore = QStringLiteral("settings");
const QString localeKey = QStringLiteral("locale");
} // namespace

LocaleNotifier::LocaleNotifier(KeyValueStore& store, QObject* parent)
    : QObject(parent), _store(store), _language(QStringLiteral("es"))
{
    const auto stored = _store.readString(settingsStore, localeKey);
    // A failed read, an absent entry or a blank code keeps "es".
    if (stored.isSuccess() && stored.data() && !languageOf(*stored.data()).isEmpty())
        _language = languageOf(*stored.data());
}

QString LocaleNotifier::languageOf(const QString& locale)
{
    static const QRegularExpression separator(QStringLiteral("[_\\-.@]"));
    // Cutting at the first separator turns "pt_BR.UTF-8" into "pt".
    return locale.section(separator, 0, 0).trimmed().toLower();
}

void LocaleNotifier::setLocale(const QString& locale)
{
    const QString language = languageOf(locale);
    const auto written = _store.writeString(settingsStore, localeKey, language);
    // A failed write is only logged: the new language still applies for this run.
    if (written.isFailure())
        qCWarning(lcLocale) << "language not saved:" << written.error().toString();
    _language = language;
    emit languageChanged();
}

} // namespace lumora
