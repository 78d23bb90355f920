#include "core/platform/qt_window_manager.h"

#include <QScreen>

namespace lumora {

QtWindowManager::QtWindowManager(std::function<QWindow*()> findWindow) : _findWindow(std::move(findWindow)) {}

Result<void> QtWindowManager::ensureInitialized()
{
    _window = _findWindow ? _findWindow() : nullptr;
    if (!_window)
        return Failure{AppError{QStringLiteral("WINDOW_UNAVAILABLE"), QStringLiteral("the root view has no window"), {}}};
    return Success();
}

void QtWindowManager::setTitle(const QString& title)
{
    if (_window)
        _window->setTitle(title);
}

void QtWindowManager::setMinimumSize(QSize size)
{
    // QWindow sizes are device-independent already; the device-pixel ratio is applied by Qt.
    if (_window)
        _window->setMinimumSize(size);
}

void QtWindowManager::setSize(QSize size)
{
    if (_window)
        _window->resize(size);
}

QSize QtWindowManager::size() const { return _window ? _window->size() : QSize(); }

QRect QtWindowManager::screenGeometry() const
{
    QScreen* screen = _window ? _window->screen() : nullptr;
    return screen ? screen->availableGeometry() : QRect();
}

void QtWindowManager::move(QPoint topLeft)
{
    if (_window)
        _window->setPosition(topLeft);
}

void QtWindowManager::show()
{
    if (!_window)
        return;
    if (_window->windowStates() & Qt::WindowMinimized)
        _window->setWindowStates(_window->windowStates() & ~Qt::WindowMinimized);
    _window->show();
}

void QtWindowManager::focus()
{
    if (_window)
        _window->requestActivate();
}

} // namespace lumora
