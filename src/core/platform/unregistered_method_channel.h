#pragma once

#include "core/platform/method_channel.h"

namespace lumora {

// A channel whose native side this platform does not have: every call raises.
class UnregisteredMethodChannel final : public MethodChannel {
public:
    explicit UnregisteredMethodChannel(QString name) : _name(std::move(name)) {}

    QString name() const override { return _name; }
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) override;

private:
    QString _name;
};

} // namespace lumora
