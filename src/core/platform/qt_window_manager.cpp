/*
 * Drives a single QWindow that is looked up through a callback rather than created here.
 * ensureInitialized() has to succeed first: until then there is no window, so setters do nothing
 * and getters return empty values. Once attached, the object sits as an event filter on the
 * window, which lets it turn a close request into a listener call, and it forwards minimising
 * through the state signal. destroy() undoes this interception before closing.
 */
#include "core/platform/qt_window_manager.h"

#include "core/platform/window_listener.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace lumora {

QtWindowManager::QtWindowManager(std::function<QWindow*()> findWindow) : _findWindow(std::move(findWindow)) {}

Result<void> QtWindowManager::ensureInitialized()
{
    // The lookup runs on each call, so calling again after the root view has changed its window
    // moves this object to the new one.
    QWindow* found = _findWindow ? _findWindow() : nullptr;
    if (!found)
        return Failure{AppError{QStringLiteral("WINDOW_UNAVAILABLE"), QStringLiteral("the root view has no window"), {}}};
    // Attaching is skipped for the same window; a second connect would report each minimise twice.
    // A replaced window is detached first so that its events no longer arrive here.
    if (found != _window) {
        if (_window) {
            _window->removeEventFilter(this);
            disconnect(_window, nullptr, this, nullptr);
        }
        _window = found;
        _window->installEventFilter(this);
        connect(_window, &QWindow::windowStateChanged, this, &QtWindowManager::onWindowStateChanged);
    }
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

// Without a window this is QSize(), which is invalid (-1 by -1), not a zero size.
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
    // Un-minimise first, because the minimised state is separate from visibility.
    restore();
    _window->show();
}

void QtWindowManager::focus()
{
    if (_window)
        _window->requestActivate();
}

void QtWindowManager::setListener(WindowListener* listener) { _listener = listener; }

void QtWindowManager::setPreventClose(bool prevent)
{
    _preventClose = prevent;
    // A hidden window, or a tray menu closing while the window is hidden, must not end the
    // program behind the listener's back: from now on only destroy() ends it.
    QGuiApplication::setQuitOnLastWindowClosed(!prevent);
}

bool QtWindowManager::isVisible() const { return _window && _window->isVisible(); }

bool QtWindowManager::isFocused() const { return _window && _window->isActive(); }

void QtWindowManager::restore()
{
    // States are bit flags, so only the minimised bit is cleared: minimised and maximised (1 | 2 =
    // 3) becomes maximised (2), and the window returns at its former extent.
    if (_window && (_window->windowStates() & Qt::WindowMinimized))
        _window->setWindowStates(_window->windowStates() & ~Qt::WindowMinimized);
}

void QtWindowManager::hide()
{
    if (_window)
        _window->hide();
}

void QtWindowManager::destroy()
{
    // Prevention and listener go first, so the close below can neither be refused nor call back
    // into the listener.
    _preventClose = false;
    _listener = nullptr;
    if (_window) {
        _window->removeEventFilter(this);
        _window->close();
    }
    // The program has one window: with it gone the program ends, hidden or not.
    QCoreApplication::quit();
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _window && event->type() == QEvent::Close && _preventClose) {
        // Ignoring the event tells Qt that the close was refused, and returning true keeps it from
        // the window's own handler. This holds without a listener too: the request is then simply
        // dropped.
        event->ignore();
        if (_listener)
            _listener->onWindowClose();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void QtWindowManager::onWindowStateChanged(Qt::WindowState state)
{
    if (state == Qt::WindowMinimized && _listener)
        _listener->onWindowMinimize();
}

} // namespace lumora
