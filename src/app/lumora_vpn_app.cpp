#include "app/lumora_vpn_app.h"

#include "app/control_commands.h"
#include "app/enter_activates_buttons.h"
#include "app/first_frame.h"
#include "core/di/async_value.h"
#include "core/di/service_container.h"
#include "core/l10n/locale_notifier.h"
#include "core/platform/deep_link_channel.h"
#include "core/platform/package_info.h"
#include "core/platform/window_manager.h"
#include "core/router/app_router.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_mode_notifier.h"
#include "features/update/presentation/update_gate.h"

#include <QFont>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>

namespace lumora {

LumoraVpnApp::LumoraVpnApp(ServiceContainer& container, QObject* parent)
    : QObject(parent), _container(container), _engine(std::make_unique<QQmlApplicationEngine>())
{
}

LumoraVpnApp::~LumoraVpnApp()
{
    if (qApp) {
        qApp->removeEventFilter(this);
        qApp->removeEventFilter(_enterKey.get());
    }
    // The views go before the objects they bind to.
    _engine.reset();
}

QUrl LumoraVpnApp::mainView() { return QUrl(QStringLiteral("qrc:/qt/qml/Lumora/app/Main.qml")); }

bool LumoraVpnApp::mount(const QUrl& view)
{
    // The style can be chosen only before the first view loads; a second mount keeps it. (Asking
    // QQuickStyle::name() first would not do: it answers the platform's default, Fusion, which
    // then styles every control a file takes from plain QtQuick.Controls.)
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    if (const QString family = AppFonts::installed().textFamily; !family.isEmpty()) {
        QFont font = QGuiApplication::font();
        font.setFamily(family);
        QGuiApplication::setFont(font);
    }
    _theme = std::make_unique<AppTheme>(_container.themeModeProvider(), &AppTheme::paletteIsDark);
    _updateGate = std::make_unique<UpdateGate>(_container.appUpdateProvider(), _container.urlOpener());
    qApp->installEventFilter(this);
    if (!_enterKey) {
        _enterKey = std::make_unique<EnterActivatesButtons>();
        qApp->installEventFilter(_enterKey.get());
    }

    applyLanguage();
    connect(&_container.localeProvider(), &LocaleNotifier::languageChanged, this, [this] {
        applyLanguage();
        _engine->retranslate();
    });

    _engine->addImportPath(QStringLiteral("qrc:/qt/qml")); // not a default import path before Qt 6.5
    QQmlContext* context = _engine->rootContext();
    context->setContextProperty(QStringLiteral("services"), &_container);
    context->setContextProperty(QStringLiteral("appTheme"), _theme.get());
    context->setContextProperty(QStringLiteral("updateGate"), _updateGate.get());
    const std::optional<PackageInfo> package = _container.packageInfo().packageInfo();
    context->setContextProperty(QStringLiteral("appPackage"),
                                package ? QVariant(QVariantMap{{QStringLiteral("version"), package->version},
                                                               {QStringLiteral("buildNumber"), package->buildNumber}})
                                        : QVariant());
    _engine->load(view);
    if (_engine->rootObjects().isEmpty())
        return false;
    _tasks.start(startUpdateCheck());
    return true;
}

QCoro::Task<> LumoraVpnApp::startUpdateCheck()
{
    // The check sets up the backend's TLS client: not before the first frame, which it cannot change.
    if (QQuickWindow* shown = window()) {
        if (!co_await _tasks.guard(firstFrame(shown, _container.clock())))
            co_return;
    }
    if (_updateGate)
        _updateGate->start();
}

QQuickWindow* LumoraVpnApp::window() const { return qobject_cast<QQuickWindow*>(_engine->rootObjects().value(0)); }

void LumoraVpnApp::startDeepLinks()
{
    _deepLinks = std::make_unique<DeepLinkChannel>(_container.clock());
    // The window may be hidden in the tray or minimised: bring it up.
    const auto bringUp = [this] {
        _container.windowManager().show();
        _container.windowManager().restore();
        _container.windowManager().focus();
    };
    connect(_deepLinks.get(), &DeepLinkChannel::routeReceived, this, [this, bringUp](const QString& route) {
        _container.appRouterProvider().push(route);
        bringUp();
    });
    connect(_deepLinks.get(), &DeepLinkChannel::showRequested, this, bringUp);
    _commands = std::make_unique<ControlCommands>(_container);
    _deepLinks->setCommandHandler([commands = _commands.get()](QString verb) { return commands->answer(std::move(verb)); });
    _deepLinks->listen();
}

bool LumoraVpnApp::eventFilter(QObject* watched, QEvent* event)
{
    // "system" theme mode follows the desktop's look.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        _theme->refresh();
    return QObject::eventFilter(watched, event);
}

void LumoraVpnApp::applyLanguage()
{
    const QString language = AppLocalizations::resolve(_container.localeProvider().language());
    _localizations.load(language);
    _engine->setUiLanguage(language);
}

} // namespace lumora
