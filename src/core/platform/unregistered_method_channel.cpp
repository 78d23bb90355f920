/*
 * Answers each call with an exception that names the method and the channel.
 */
#include "core/platform/unregistered_method_channel.h"

#include <stdexcept>

namespace lumora {

QCoro::Task<QVariant> UnregisteredMethodChannel::invokeMethod(QString method, QVariant)
{
    throw std::runtime_error(
        QStringLiteral("No implementation found for method %1 on channel %2").arg(method, _name).toStdString());
    // Never reached, but it makes this function a coroutine, so the exception is raised when the
    // task is awaited.
    co_return QVariant();
}

} // namespace lumora
