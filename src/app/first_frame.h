#pragma once

#include <QCoroTask>

class QQuickWindow;

namespace lumora {

class Clock;

// Resolves once `window` has put its first frame on screen, or after two seconds without one (a
// window hidden, minimised or on another workspace draws nothing). Work the first frame does not
// need waits for it.
QCoro::Task<> firstFrame(QQuickWindow* window, Clock& clock);

} // namespace lumora
