#pragma once

#include "core/l10n/app_localizations.h"
#include "core/utils/task_scope.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <memory>
#include <optional>

class QQmlApplicationEngine;
class QQuickWindow;

namespace lumora {

class AppTheme;
class ControlCommands;
class DeepLinkChannel;
class EnterActivatesButtons;
class ServiceContainer;
class UpdateGate;

// The root view: a QML engine bound to the service container. It follows the theme mode and the
// language, keeps the forced-update gate around every page, and hands deep links to the router.
class LumoraVpnApp final : public QObject {
    Q_OBJECT
public:
    explicit LumoraVpnApp(ServiceContainer& container, QObject* parent = nullptr);
    ~LumoraVpnApp() override;

    static QUrl mainView();

    // Loads the root QML view (tests may name another); false when it could not be created.
    bool mount(const QUrl& view = mainView());
    QQmlApplicationEngine& engine() { return *_engine; }
    // The root view's window; none before it is mounted.
    QQuickWindow* window() const;

    // Links handed over by later starts open on top of the current page, and their command line
    // verbs are answered. (A link the program was started with is the router's initial location.)
    void startDeepLinks();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyLanguage();
    QCoro::Task<> startUpdateCheck();

    ServiceContainer& _container;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    std::unique_ptr<AppTheme> _theme;
    std::unique_ptr<UpdateGate> _updateGate;
    std::unique_ptr<ControlCommands> _commands;
    std::unique_ptr<DeepLinkChannel> _deepLinks;
    std::unique_ptr<EnterActivatesButtons> _enterKey;
    AppLocalizations _localizations;
    // Work started without waiting; it ends with this object.
    TaskScope _tasks;
};

} // namespace lumora
