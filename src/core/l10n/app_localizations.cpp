/*
 * Swaps the application's translators when the language changes. A load first checks the language
 * against the supported list, then removes the translators of the previous load and installs the
 * new ones, which the object owns until the next load or its own destruction. English installs
 * none.
 */
#include "core/l10n/app_localizations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace lumora {

AppLocalizations::AppLocalizations(QObject* parent) : QObject(parent) {}

AppLocalizations::~AppLocalizations()
{
    uninstall();
}

bool AppLocalizations::isSupported(const QString& language)
{
    return supportedLanguages().contains(language);
}

QString AppLocalizations::resolve(const QString& language)
{
    // With "en" first in the list, an unsupported "fr" resolves to "en".
    return isSupported(language) ? language : supportedLanguages().first();
}

Result<void> AppLocalizations::load(const QString& language)
{
    if (!isSupported(language))
        return Failure{AppError{QStringLiteral("UNSUPPORTED_LOCALE"),
                                QStringLiteral("Idioma no admitido: %1").arg(language), {}}};
    // An unsupported language has returned by now, so that failure leaves the installed texts as
    // they were. English needs this step too, or the previous translation would stay on screen.
    uninstall();
    _current = language;
    if (language == QLatin1String("en"))
        return Success(); // the source texts are English

    auto own = std::make_unique<QTranslator>();
    if (!own->load(QStringLiteral(":/i18n/lumora_%1.qm").arg(language)))
        return Failure{AppError{QStringLiteral("CATALOGUE_MISSING"),
                                QStringLiteral("Falta el catálogo de textos: %1").arg(language), {}}};
    QCoreApplication::installTranslator(own.get());
    _installed.push_back(std::move(own));

    // Dialog buttons and other standard texts; absent when the system lacks Qt's translations.
    auto toolkit = std::make_unique<QTranslator>();
    if (toolkit->load(QLocale(language), QStringLiteral("qt"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Qt asks the translator installed last first, so a text found in both comes from this
        // one.
        QCoreApplication::installTranslator(toolkit.get());
        _installed.push_back(std::move(toolkit));
    }
    return Success();
}

void AppLocalizations::uninstall()
{
    for (const auto& translator : _installed)
        QCoreApplication::removeTranslator(translator.get());
    _installed.clear();
}

} // namespace lumora
