#pragma once

#include <memory>

namespace lumora {

// The stop flag of one operation. Copies share the flag: whoever started the operation keeps a
// copy and cancels it; the operation checks it before each step and after each wait.
class CancelToken {
public:
    CancelToken() : _cancelled(std::make_shared<bool>(false)) {}

    void cancel() const { *_cancelled = true; }
    bool isCancelled() const { return *_cancelled; }

private:
    std::shared_ptr<bool> _cancelled;
};

} // namespace lumora
