#include "core/platform/desktop/qt_tray_icon.h"

#include "core/platform/desktop/tray_listener.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>

namespace lumora {

QtTrayIcon::QtTrayIcon(QObject* parent)
    : QObject(parent), _menu(std::make_unique<QMenu>()), _icon(std::make_unique<QSystemTrayIcon>())
{
    _icon->setContextMenu(_menu.get());
    connect(_icon.get(), &QSystemTrayIcon::activated, this, &QtTrayIcon::onActivated);
}

QtTrayIcon::~QtTrayIcon()
{
    // The icon refers to the menu; let it go first.
    _icon.reset();
}

bool QtTrayIcon::isAvailable() const { return !windowless() && QSystemTrayIcon::isSystemTrayAvailable(); }

bool QtTrayIcon::windowless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QStringLiteral("offscreen") || platform == QStringLiteral("minimal");
}

void QtTrayIcon::setListener(TrayListener* listener) { _listener = listener; }

Result<void> QtTrayIcon::setIcon(const QString& path)
{
    if (!_icon)
        return Failure{AppError{QStringLiteral("TRAY_DESTROYED"), QStringLiteral("the tray icon is gone"), {}}};
    const QIcon icon(path);
    if (!QFileInfo::exists(path) || icon.isNull())
        return Failure{AppError{QStringLiteral("TRAY_ICON_MISSING"), QStringLiteral("no tray icon at ") + path, {}}};
    _icon->setIcon(icon);
    // Without a display there is no tray to wait for (the icon would only warn); on a desktop the
    // icon shows as soon as a tray host appears.
    if (!windowless())
        _icon->show();
    return Success();
}

void QtTrayIcon::setToolTip(const QString& text)
{
    if (_icon)
        _icon->setToolTip(text);
}

void QtTrayIcon::setContextMenu(const QList<TrayMenuItem>& items)
{
    if (!_menu)
        return;
    // Rebuilt in place: the tray host keeps the menu it was given.
    _menu->clear();
    for (const TrayMenuItem& item : items) {
        if (item.kind == TrayMenuItem::Kind::separator) {
            _menu->addSeparator();
            continue;
        }
        // Labels carry server names: an "&" in them is text, not a shortcut marker.
        QAction* action = _menu->addAction(QString(item.label).replace(u'&', QStringLiteral("&&")));
        action->setData(item.key);
        action->setEnabled(item.enabled);
        if (item.kind == TrayMenuItem::Kind::checkbox) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        const QString key = item.key;
        // Queued: the answer may rebuild the menu, which deletes this action.
        connect(action, &QAction::triggered, this, [this, key] {
            if (_listener)
                _listener->onTrayMenuItemClick(key);
        }, Qt::QueuedConnection);
    }
}

void QtTrayIcon::popUpContextMenu()
{
    // Some tray hosts open the menu on their own; never show it twice.
    if (_menu && !_menu->isVisible())
        _menu->popup(QCursor::pos());
}

void QtTrayIcon::destroy()
{
    _listener = nullptr;
    if (_icon)
        _icon->hide();
    _icon.reset();
    if (_menu)
        _menu->close();
}

void QtTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (!_listener)
        return;
    if (reason == QSystemTrayIcon::Trigger)
        _listener->onTrayIconMouseDown();
    else if (reason == QSystemTrayIcon::Context)
        _listener->onTrayIconRightMouseDown();
}

} // namespace lumora
