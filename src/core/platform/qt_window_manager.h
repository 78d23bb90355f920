#pragma once

#include "core/platform/window_manager.h"

#include <QPointer>
#include <QWindow>

#include <functional>

namespace lumora {

// WindowManager over the QWindow that the root view created.
class QtWindowManager final : public WindowManager {
public:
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

private:
    std::function<QWindow*()> _findWindow;
    QPointer<QWindow> _window;
};

} // namespace lumora
