#pragma once

#include "core/utils/result.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class QTranslator;

namespace lumora {

// The text catalogues: English source texts, Spanish from the compiled translation file, plus
// Qt's own standard texts for the same language where the system has them.
class AppLocalizations final : public QObject {
    Q_OBJECT
public:
    explicit AppLocalizations(QObject* parent = nullptr);
    ~AppLocalizations() override;

    static QStringList supportedLanguages() { return {QStringLiteral("en"), QStringLiteral("es")}; }
    static bool isSupported(const QString& language);
    // The catalogue shown for a stored language: itself when supported, else the first supported.
    static QString resolve(const QString& language);

    // Installs the catalogue of `language` in the application; fails naming an unsupported one.
    Result<void> load(const QString& language);
    QString current() const { return _current; }

private:
    void uninstall();

    QString _current;
    std::vector<std::unique_ptr<QTranslator>> _installed;
};

} // namespace lumora
