#include "app/first_frame.h"

#include "core/utils/clock.h"

#include <QCoroSignal>
#include <QQuickWindow>

namespace lumora {

namespace {
constexpr milliseconds firstFrameLimit{2000};

QCoro::Task<bool> frameSwapped(QQuickWindow* window)
{
    // The render thread may swap several frames before this thread hears of the first, and a
    // wake-up queued for each would outlive this wait: one call, queued to an object of this
    // thread that goes with the wait, wakes it once.
    QObject shown;
    QObject::connect(window, &QQuickWindow::frameSwapped, &shown,
                     [&shown] { shown.setObjectName(QStringLiteral("shown")); }, Qt::SingleShotConnection);
    co_await qCoro(&shown, &QObject::objectNameChanged);
    co_return true;
}
} // namespace

QCoro::Task<> firstFrame(QQuickWindow* window, Clock& clock)
{
    co_await clock.withTimeout(frameSwapped(window), firstFrameLimit);
}

} // namespace lumora
