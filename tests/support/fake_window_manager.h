#pragma once

#include "core/platform/window_listener.h"
#include "core/platform/window_manager.h"

#include <QStringList>

#include <functional>

namespace lumora::test {

// A window that only keeps its state; tests send close and minimise requests through it.
class FakeWindowManager final : public WindowManager {
public:
    bool visible = true;
    bool focused = true;
    bool minimized = false;
    bool preventClose = false;
    bool destroyed = false;
    WindowListener* listener = nullptr;
    // Every call that changes the window, in order.
    QStringList calls;
    std::function<void()> onDestroy;

    Result<void> ensureInitialized() override { return Success(); }
    void setTitle(const QString&) override {}
    void setMinimumSize(QSize) override {}
    void setSize(QSize) override {}
    QSize size() const override { return {420, 760}; }
    QRect screenGeometry() const override { return {0, 0, 1280, 800}; }
    void move(QPoint) override {}
    void show() override
    {
        calls << "show";
        visible = true;
    }
    void focus() override
    {
        calls << "focus";
        focused = true;
    }
    void setListener(WindowListener* l) override { listener = l; }
    void setPreventClose(bool prevent) override { preventClose = prevent; }
    bool isVisible() const override { return visible; }
    bool isFocused() const override { return focused; }
    void restore() override
    {
        calls << "restore";
        minimized = false;
    }
    void hide() override
    {
        calls << "hide";
        visible = false;
        focused = false;
    }
    void destroy() override
    {
        calls << "destroy";
        destroyed = true;
        visible = false;
        if (onDestroy)
            onDestroy();
    }

    // What the window system does when the user closes or minimises the window.
    void requestClose()
    {
        if (preventClose && listener)
            listener->onWindowClose();
        else
            destroy();
    }
    void minimize()
    {
        minimized = true;
        if (listener)
            listener->onWindowMinimize();
    }
};

} // namespace lumora::test
