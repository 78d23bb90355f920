#pragma once

#include "core/utils/result.h"

#include <QRect>
#include <QSize>
#include <QString>

namespace lumora {

class WindowListener;

// The program's one desktop window. Sizes are logical pixels.
class WindowManager {
public:
    virtual ~WindowManager() = default;

    virtual Result<void> ensureInitialized() = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void setSize(QSize size) = 0;
    virtual QSize size() const = 0;
    // Available area of the display that holds the window.
    virtual QRect screenGeometry() const = 0;
    virtual void move(QPoint topLeft) = 0;
    // Restores a minimised window and shows it as active.
    virtual void show() = 0;
    virtual void focus() = 0;

    // One listener at a time; null removes it.
    virtual void setListener(WindowListener* listener) = 0;
    // While set, a close request goes to the listener instead of closing the window.
    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isVisible() const = 0;
    virtual bool isFocused() const = 0;
    virtual void restore() = 0;
    virtual void hide() = 0;
    // Closes the window for good; the program ends with its last window.
    virtual void destroy() = 0;
};

} // namespace lumora
