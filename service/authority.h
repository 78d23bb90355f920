#pragma once

#include <QCoroTask>
#include <QString>

namespace lumora {

// Decides whether the caller behind a unique bus name may bring the tunnel up.
class Authority {
public:
    virtual ~Authority() = default;
    // False on any doubt: a refusal, an error, no answer.
    virtual QCoro::Task<bool> authorize(QString busName) = 0;
};

} // namespace lumora
