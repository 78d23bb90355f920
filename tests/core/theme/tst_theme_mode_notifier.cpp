/*
 * Checks that the chosen theme mode is stored, survives a restart and drives the colours. A
 * key-value store in a temporary folder feeds the mode notifier, and the theme combines the
 * notifier's mode with a callable that tells whether the system is dark. Each layer holds on to
 * the one below, so tests create them in that order.
 */
#include "core/platform/key_value_store.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_mode_notifier.h"
#include "test_program.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;

namespace {
// The folder is declared before the store because open() needs its path during construction.
// Members are destroyed in reverse, so the store is gone before its folder is deleted.
struct Stores {
    QTemporaryDir dir;
    std::unique_ptr<KeyValueStore> store = open();

    std::unique_ptr<KeyValueStore> open()
    {
        auto store = std::make_unique<KeyValueStore>();
        store->init(dir.path());
        store->openStore("settings", KeyValueStore::ValueType::string);
        return store;
    }
    // The old store is released before the new one opens. A plain assignment would call open()
    // first and have two stores on the same folder for a moment.
    void restart() { store.reset(), store = open(); }
};
} // namespace

class TestThemeModeNotifier : public QObject {
    Q_OBJECT
private slots:
    void readsStoredMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("mode");
        // A null string means that nothing is written at all, so this row tests a missing key and
        // not an empty value.
        QTest::newRow("absent") << QString() << "system";
        QTest::newRow("light") << "light" << "light";
        QTest::newRow("dark") << "dark" << "dark";
        QTest::newRow("system") << "system" << "system";
        QTest::newRow("unknown word") << "sepia" << "system";
        QTest::newRow("wrong case") << "Dark" << "system";
    }
    void readsStoredMode()
    {
        QFETCH(QString, stored);
        QFETCH(QString, mode);
        Stores stores;
        if (!stored.isNull())
            stores.store->writeString("settings", "theme_mode", stored);
        ThemeModeNotifier notifier(*stores.store);
        QCOMPARE(notifier.modeName(), mode);
        // An unknown stored value stays until the user picks a mode.
        if (!stored.isNull())
            QCOMPARE(stores.store->readString("settings", "theme_mode").data().value(), stored);
    }

    void setterPersistsAndPublishes()
    {
        Stores stores;
        {
            ThemeModeNotifier notifier(*stores.store);
            QSignalSpy changed(&notifier, &ThemeModeNotifier::modeChanged);
            notifier.setThemeMode(ThemeMode::dark);
            QCOMPARE(changed.count(), 1);
            QCOMPARE(notifier.mode(), ThemeMode::dark);
        }
        // The first notifier refers to the old store, so its scope has to end before the store is
        // replaced.
        stores.restart();
        ThemeModeNotifier restarted(*stores.store);
        QCOMPARE(restarted.mode(), ThemeMode::dark);
        QCOMPARE(stores.store->readString("settings", "theme_mode").data().value(), "dark");
    }

    void closedStoreStillPublishes()
    {
        KeyValueStore closed; // never opened: every access fails
        ThemeModeNotifier notifier(closed);
        QCOMPARE(notifier.mode(), ThemeMode::system);
        notifier.setThemeMode("light");
        // The mode changes in memory even when it cannot be saved, so the user's choice still
        // applies for this run.
        QCOMPARE(notifier.mode(), ThemeMode::light);
    }

    void themeFollowsModeAndSystem_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light on dark system") << "light" << true << false;
        QTest::newRow("dark on light system") << "dark" << false << true;
        QTest::newRow("system dark") << "system" << true << true;
        QTest::newRow("system light") << "system" << false << false;
    }
    void themeFollowsModeAndSystem()
    {
        QFETCH(QString, mode);
        QFETCH(bool, systemDark);
        QFETCH(bool, dark);
        Stores stores;
        ThemeModeNotifier notifier(*stores.store);
        notifier.setThemeMode(mode);
        // The callable reads the local variable by reference and stands in for the system setting.
        AppTheme theme(notifier, [&systemDark] { return systemDark; });
        QCOMPARE(theme.dark(), dark);
        QCOMPARE(theme.background(), dark ? QColor("#121212") : QColor("#F8F9FA"));
        // The brand colour is the same in both modes, unlike the background.
        QCOMPARE(theme.brand(), QColor("#1A73E8"));
    }

    void themeSwitchesLive()
    {
        Stores stores;
        ThemeModeNotifier notifier(*stores.store);
        bool systemDark = false;
        AppTheme theme(notifier, [&systemDark] { return systemDark; });
        QSignalSpy changed(&theme, &AppTheme::darkChanged);
        notifier.setThemeMode(ThemeMode::dark);
        QVERIFY(theme.dark());
        notifier.setThemeMode(ThemeMode::system);
        QVERIFY(!theme.dark());
        systemDark = true;
        // A change of the plain variable sends no signal, so the theme has to be told to ask
        // again.
        theme.refresh();
        QVERIFY(theme.dark());
        // One signal for each real change: light to dark, back to light with the system, then dark
        // after the refresh.
        QCOMPARE(changed.count(), 3);
    }

    void missingFontsFallBack()
    {
        // With neither the family nor the file available the result is an empty name, not an
        // error.
        QCOMPARE(AppFonts::resolve("No Such Family", {"/nonexistent/font.ttf"}), QString());
    }
};

LUMORA_TEST_MAIN(TestThemeModeNotifier)
#include "tst_theme_mode_notifier.moc"
