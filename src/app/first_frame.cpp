#include "app/first_frame.h"

#include "core/utils/clock.h"

#include <QCoroFuture>
#include <QPromise>
#include <QQuickWindow>

namespace lumora {

namespace {
constexpr milliseconds firstFrameLimit{2000};

QCoro::Task<bool> frameSwapped(QQuickWindow* window)
{
    // The render thread may swap several frames before this thread hears of the first, and a
    // wake-up queued for each would outlive this wait: one call, queued to an object of this
    // thread that goes with the wait, wakes it once.
    QPromise<void> shown;
    shown.start();
    QObject wait;
    QObject::connect(window, &QQuickWindow::frameSwapped, &wait, [&shown] { shown.finish(); },
                     Qt::SingleShotConnection);
    co_await shown.future();
    co_return true;
}
} // namespace

QCoro::Task<> firstFrame(QQuickWindow* window, Clock& clock)
{
    co_await clock.withTimeout(frameSwapped(window), firstFrameLimit);
}

} // namespace lumora
