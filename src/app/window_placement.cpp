#include "app/window_placement.h"

#include <algorithm>

namespace lumora {

WindowPlacement WindowPlacement::on(const QRect& freeArea)
{
    if (freeArea.isEmpty())
        return WindowPlacement{preferredMinimum, preferredSize, {}};
    const QSize room(freeArea.width(), std::max(1, freeArea.height() - frameAllowance));
    WindowPlacement placement;
    placement.minimum = preferredMinimum.boundedTo(room);
    placement.size = preferredSize.boundedTo(room);
    // Centred in the room below the frame's allowance, so that the title bar stays on the display.
    placement.topLeft = freeArea.topLeft()
                        + QPoint(std::max(0, (room.width() - placement.size.width()) / 2),
                                 frameAllowance + std::max(0, (room.height() - placement.size.height()) / 2));
    return placement;
}

} // namespace lumora
