#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumora {

class KeyValueStore;

// The user's language, kept under "locale" in the "settings" store. Spanish until the user picks
// another, whatever the system's language.
class LocaleNotifier final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Reached through services.locale")
    // A language code: "es", "en", ...
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
public:
    explicit LocaleNotifier(KeyValueStore& store, QObject* parent = nullptr);

    QString language() const { return _language; }
    // Keeps the language code only ("en_US" and "en-US" store "en"); publishes at once.
    Q_INVOKABLE void setLocale(const QString& locale);

    static QString languageOf(const QString& locale);

signals:
    void languageChanged();

private:
    KeyValueStore& _store;
    QString _language;
};

} // namespace lumora
