/*
 * Declares the window manager as a QObject, which it needs to be for filtering window events and
 * for receiving the window's state signal.
 */
#pragma once

#include "core/platform/window_manager.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace lumora {

// WindowManager over the QWindow that the root view created.
class QtWindowManager final : public QObject, public WindowManager {
    Q_OBJECT
public:
    // The callback may return null while no window exists yet; ensureInitialized() then fails and
    // can be called again later.
    explicit QtWindowManager(std::function<QWindow*()> findWindow);

    Result<void> ensureInitialized() override;
    void setTitle(const QString& title) override;
    void setMinimumSize(QSize size) override;
    void setSize(QSize size) override;
    QSize size() const override;
    QRect screenGeometry() const override;
    void move(QPoint topLeft) override;
    void show() override;
    void focus() override;
    void setListener(WindowListener* listener) override;
    void setPreventClose(bool prevent) override;
    bool isVisible() const override;
    bool isFocused() const override;
    void restore() override;
    void hide() override;
    void destroy() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onWindowStateChanged(Qt::WindowState state);

    std::function<QWindow*()> _findWindow;
    // Not owned. QPointer turns null when the window is deleted elsewhere, which the null checks
    // in the methods rely on.
    QPointer<QWindow> _window;
    // Not owned: it must outlive its registration or be reset with setListener(nullptr).
    WindowListener* _listener = nullptr;
    bool _preventClose = false;
};

} // namespace lumora
