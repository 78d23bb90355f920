#include "core/l10n/app_localizations.h"
#include "core/l10n/locale_notifier.h"
#include "core/platform/key_value_store.h"
#include "test_program.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;

class TestLocaleNotifier : public QObject {
    Q_OBJECT
private slots:
    void spanishByDefaultWhateverTheSystem()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QTemporaryDir dir;
        KeyValueStore store;
        store.init(dir.path());
        store.openStore("settings", KeyValueStore::ValueType::string);
        LocaleNotifier notifier(store);
        QCOMPARE(notifier.language(), "es");
    }

    void persistsLanguageCodeOnly_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("stored");
        QTest::newRow("en") << "en" << "en";
        QTest::newRow("en_US") << "en_US" << "en";
        QTest::newRow("es-MX") << "es-MX" << "es";
    }
    void persistsLanguageCodeOnly()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, stored);
        QTemporaryDir dir;
        {
            KeyValueStore store;
            store.init(dir.path());
            store.openStore("settings", KeyValueStore::ValueType::string);
            LocaleNotifier notifier(store);
            QSignalSpy changed(&notifier, &LocaleNotifier::languageChanged);
            notifier.setLocale(chosen);
            QCOMPARE(changed.count(), 1);
            QCOMPARE(notifier.language(), stored);
        }
        KeyValueStore reopened; // a restart
        reopened.init(dir.path());
        reopened.openStore("settings", KeyValueStore::ValueType::string);
        QCOMPARE(reopened.readString("settings", "locale").data().value(), stored);
        QCOMPARE(LocaleNotifier(reopened).language(), stored);
    }

    void lookupAndLiveSwitch()
    {
        AppLocalizations catalogue;
        QVERIFY(AppLocalizations::isSupported("en"));
        QVERIFY(!AppLocalizations::isSupported("fr"));
        QCOMPARE(AppLocalizations::resolve("fr"), "en");
        const auto french = catalogue.load("fr");
        QVERIFY(french.isFailure());
        QVERIFY(french.error().message.contains("fr"));

        QVERIFY(catalogue.load("es").isSuccess());
        QCOMPARE(QCoreApplication::translate("LoginForm", "Log in"), "Iniciar sesión");
        QCOMPARE(QCoreApplication::translate("RouteTitles", "Servers"), "Servidores");
        QVERIFY(catalogue.load("en").isSuccess());
        QCOMPARE(QCoreApplication::translate("LoginForm", "Log in"), "Log in");
    }
};

LUMORA_TEST_GUILESS_MAIN(TestLocaleNotifier)
#include "tst_locale_notifier.moc"
