#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

namespace lumora {

// The program's own native channel. A call raises (std::exception) when no native side answers.
class MethodChannel {
public:
    virtual ~MethodChannel() = default;
    virtual QString name() const = 0;
    virtual QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) = 0;
};

} // namespace lumora
