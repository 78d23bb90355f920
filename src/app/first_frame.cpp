#include "app/first_frame.h"

#include "core/utils/clock.h"

#include <QCoroSignal>
#include <QQuickWindow>

namespace lumora {

namespace {
constexpr milliseconds firstFrameLimit{2000};

QCoro::Task<bool> frameSwapped(QQuickWindow* window)
{
    co_await qCoro(window, &QQuickWindow::frameSwapped);
    co_return true;
}
} // namespace

QCoro::Task<> firstFrame(QQuickWindow* window, Clock& clock)
{
    co_await clock.withTimeout(frameSwapped(window), firstFrameLimit);
}

} // namespace lumora
