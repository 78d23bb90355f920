#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace lumora {

// Where the main window opens on the free part of a display (the screen less its panels): the
// usual 420 × 760 with a minimum of 380 × 640, each made smaller where the display has less room
// (a window frame's title bar included), centred and never above or left of the free area.
struct WindowPlacement {
    static constexpr QSize preferredSize{420, 760};
    static constexpr QSize preferredMinimum{380, 640};
    // What the window manager's frame adds above the window.
    static constexpr int frameAllowance = 40;

    QSize minimum;
    QSize size;
    QPoint topLeft;

    static WindowPlacement on(const QRect& freeArea);
};

} // namespace lumora
